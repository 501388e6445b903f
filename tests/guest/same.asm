; Two programs laid out alike, told apart by their immediates: run one after the other, each
; must run its own code.
        org 100h
        mov dx, message
        mov ah, 09h
        int 21h
        mov ax, 4C00h + STATUS
        int 21h
message db 'status ', '0' + STATUS, 13, 10, '$'
