; Seeks in a 20-byte file and prints the positions DOS gives back in DX:AX: from the end, then
; from the start past 64 KB (which only moves the pointer).
        org 100h
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc fail
        mov bx, ax
        mov ah, 40h
        mov cx, 20
        mov dx, name
        int 21h
        jc fail
        mov ax, 4202h
        xor cx, cx
        xor dx, dx
        int 21h
        jc fail
        call show
        mov ax, 4200h
        mov cx, 1
        mov dx, 2
        int 21h
        jc fail
        call show
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4CFFh
        int 21h

; DX:AX as DDDD:AAAA, then a blank.
show:   xchg ax, dx
        call hex16
        push dx
        mov dl, ':'
        call putc
        pop dx
        xchg ax, dx
        call hex16s
        ret

%include "print.inc"

name    db 'TWENTY.DAT', 0, 'padding.'
