; Fills a small disk: 36h before, writes of 40000 bytes until one writes less, 36h after. Prints
; each 36h's AX BX CX DX and each write's count.
        org 100h
        call space
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc fail
        mov bx, ax
        mov si, 3
.write: mov ah, 40h
        mov cx, 40000
        xor dx, dx
        int 21h
        jc fail
        call hex16s
        dec si
        jnz .write
        mov ah, 3Eh
        int 21h
        call space
        mov ax, 4C00h
        int 21h
fail:   call hex16s
        mov ax, 4CFFh
        int 21h

space:  mov ah, 36h
        xor dl, dl
        int 21h
        call hex16s
        mov ax, bx
        call hex16s
        mov ax, cx
        call hex16s
        mov ax, dx
        call hex16s
        ret

%include "print.inc"

name    db 'FULL.DAT', 0
