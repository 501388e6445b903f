; Reads the keyboard's port once a timer tick, as many games and intros do, and ends with status
; 27 when it sees the make code of Esc there; after about five seconds without it, with status 0.
        org 100h
        push 40h
        pop es
        mov cx, 91
.tick:  mov bx, [es:6Ch]
.same:  cmp bx, [es:6Ch]
        je .same
        in al, 60h
        cmp al, 01h
        je .esc
        loop .tick
        mov ax, 4C00h
        int 21h
.esc:   mov ax, 4C1Bh
        int 21h
