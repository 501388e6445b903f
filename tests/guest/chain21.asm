; Hooks INT 21h with a handler that chains to DOS, as resident programs do, then calls it 20000
; times in a tight loop (some 400 ms of DOS calls). The timer's interrupt must still come between
; the calls, in the instruction after each IRET: the status is the ticks seen, three at most.
        org 100h
        mov ax, 3521h
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov ax, 2521h
        mov dx, handler
        int 21h
        push 0040h
        pop es
        mov si, [es:006Ch]
        mov cx, 20000
        mov ah, 0Bh                         ; key waiting? (AL only comes back)
.call:  int 21h
        loop .call
        mov bx, [es:006Ch]
        sub bx, si
        push ds
        lds dx, [old]
        mov ax, 2521h
        int 21h
        pop ds
        mov dx, lost
        cmp bx, 3
        jb .say
        mov bx, 3
        mov dx, came
.say:   mov ah, 09h
        int 21h
        mov al, bl
        mov ah, 4Ch
        int 21h
handler:
        inc word [cs:count]
        jmp far [cs:old]
count   dw 0
old     dd 0
came    db 'ticks came between calls through its own INT 21h$'
lost    db 'ticks lost$'
