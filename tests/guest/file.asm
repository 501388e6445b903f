; Writes a file, reads it back and prints what it read; the status is the number of bytes read.
        org 100h
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc fail
        mov bx, ax
        mov ah, 40h
        mov cx, text_end - text
        mov dx, text
        int 21h
        jc fail
        mov ah, 3Eh
        int 21h
        mov ax, 3D00h
        mov dx, name
        int 21h
        jc fail
        mov bx, ax
        mov ah, 3Fh
        mov cx, 100
        mov dx, buffer
        int 21h
        jc fail
        push ax
        mov ah, 3Eh
        int 21h
        pop cx
        push cx
        mov ah, 40h
        mov bx, 1
        mov dx, buffer
        int 21h
        pop ax
        mov ah, 4Ch
        int 21h
fail:   mov ax, 4CFFh
        int 21h
name    db 'OUT.TXT', 0
text    db 'written by a guest', 13, 10
text_end:
buffer  times 100 db 0
