; Shrinks its memory, runs TAIL.COM with a command tail through EXEC and reports the status
; that 4Dh gives back; its own status is the child's plus one.
        org 100h
        mov sp, stack_top
        mov ah, 4Ah
        mov bx, (stack_top - $$ + 256 + 15) / 16
        int 21h
        jc fail
        mov [block + 4], cs
        mov ax, 4B00h
        mov dx, child
        mov bx, block
        int 21h
        jc fail
        mov ah, 4Dh
        int 21h
        push ax
        mov dx, said
        mov ah, 09h
        int 21h
        pop ax
        push ax
        add al, '0'
        mov dl, al
        mov ah, 02h
        int 21h
        pop ax
        inc al
        mov ah, 4Ch
        int 21h
fail:   mov dx, failed
        mov ah, 09h
        int 21h
        mov ax, 4CFFh
        int 21h
child   db 'TAIL.COM', 0
tail    db 6, ' hello', 13
block   dw 0                                ; the parent's environment
        dw tail, 0                          ; the command tail (segment set at run time)
        dd 0, 0                             ; FCBs
said    db 13, 10, 'child said $'
failed  db 'exec failed$'
        align 16
        times 256 db 0
stack_top:
