; Writes an MZ header that claims 32 MB, then 4 bytes at 7FFFFFFEh (of which one fits below
; 2 GB), and runs the file: DOS answers that memory is short without reading it.
        org 100h
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc fail
        mov bx, ax
        mov ah, 40h
        mov cx, header_end - header
        mov dx, header
        int 21h
        mov ax, 4200h
        mov cx, 7FFFh
        mov dx, 0FFFEh
        int 21h
        mov ah, 40h
        mov cx, 4
        mov dx, header
        int 21h
        call hex16s
        mov ah, 3Eh
        int 21h
        mov [block + 4], cs
        push cs
        pop es
        mov bx, block
        mov dx, name
        mov ax, 4B00h
        int 21h
        call result
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4CFFh
        int 21h

%include "print.inc"

header  db 'MZ'
        dw 0, 0FFFFh, 0, 2, 0, 0FFFFh, 0, 100h, 0, 0, 0, 1Ch, 0
header_end:
name    db 'BIG.EXE', 0
tail    db 0, 13
block   dw 0, tail, 0, 0, 0, 0, 0
