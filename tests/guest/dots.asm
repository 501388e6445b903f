; Prints a dot, then works for about a fifth of a second of instructions, twelve times; ends
; with status 12. A Pause typed meanwhile holds it where it is.
        org 100h
        mov si, 12
.dot:   mov dl, '.'
        mov ah, 02h
        int 21h
        mov bx, 76
.work:  mov cx, 0FFFFh
.spin:  loop .spin
        dec bx
        jnz .work
        dec si
        jnz .dot
        mov ax, 4C0Ch
        int 21h
