; Waits for a key through the BIOS (INT 16h AH=00h), then for another through DOS (INT 21h
; AH=08h); shows each and ends with the second as its status.
        org 100h
        mov dx, waiting
        mov ah, 09h
        int 21h
        mov ah, 00h
        int 16h
        mov dl, al
        mov ah, 02h
        int 21h
        mov ah, 08h
        int 21h
        push ax
        mov dl, al
        mov ah, 02h
        int 21h
        pop ax
        mov ah, 4Ch
        int 21h
waiting db 'waiting $'
