; Calls an INT 21h service DOS does not have, twice: each comes back with carry set and AX=1.
        org 100h
        mov cx, 2
.again: mov ax, 0EE00h
        stc
        clc
        int 21h
        jnc bad
        cmp ax, 1
        jne bad
        loop .again
        mov dx, ok
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
bad:    mov ax, 4C01h
        int 21h
ok      db 'carry and AX=1, twice$'
