; Halts until the tick changes, five ticks running, counting each wake: the timer's interrupt
; is the only one, so a PC wakes once a tick. Prints the count and ends with it as its status.
        org 100h
        xor ax, ax
        mov es, ax
        xor cx, cx
        mov dx, 5
        sti
tick:   mov bx, [es:46Ch]
again:  hlt
        inc cx
        cmp [es:46Ch], bx
        je again
        dec dx
        jnz tick
        mov ax, cx
        aam                     ; two decimal digits
        add ax, 3030h
        xchg al, ah
        mov [digits], ax
        mov ah, 09h
        mov dx, message
        int 21h
        mov ax, cx
        mov ah, 4Ch
        int 21h
message db 'woke '
digits  db '00 times in 5 ticks', 13, 10, '$'
