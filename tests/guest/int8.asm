; Hooks the timer interrupt (INT 8), counts five ticks in its own handler, which chains to the
; BIOS's, then puts the vector back. Prints what it saw; the status is its own count.
        org 100h
        mov ax, 3508h
        int 21h
        mov [old], bx
        mov [old + 2], es
        push 0040h
        pop es
        mov si, [es:006Ch]                  ; the BIOS tick count at the start
        mov ax, 2508h
        mov dx, handler
        int 21h
.wait:  hlt
        cmp word [count], 5
        jb .wait
        push ds
        lds dx, [old]
        mov ax, 2508h
        int 21h
        pop ds
        mov dx, five
        mov ah, 09h
        int 21h
        mov ax, [es:006Ch]
        sub ax, si
        cmp ax, 5                           ; the chained BIOS handler counted them too
        jne .done
        mov dx, chained
        mov ah, 09h
        int 21h
.done:  mov al, [count]
        mov ah, 4Ch
        int 21h
handler:
        inc word [cs:count]
        jmp far [cs:old]
count   dw 0
old     dd 0
five    db 'five ticks$'
chained db ', chained$'
