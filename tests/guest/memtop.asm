; Shrinks its own block (INT 21h 4Ah) to 4 KB and grows it back to the top, reading the PSP's
; memory-top word before and after: DOS leaves it as the program was loaded. The status says
; what held: 1 the shrink, 2 the word unchanged, 4 the growth back to the old top.
        org 100h
        mov sp, stack_top
        mov si, [2]                         ; the first paragraph beyond the program
        xor bl, bl
        mov ah, 4Ah                         ; ES is the PSP
        mov bx, 100h
        int 21h
        mov bl, 0
        jc .grow
        or bl, 1
        cmp [2], si
        jne .grow
        or bl, 2
.grow:  push bx
        mov bx, si
        mov ax, cs
        sub bx, ax                          ; the block as it was
        mov ah, 4Ah
        int 21h
        pop bx
        jc .say
        or bl, 4
.say:   mov dx, said
        mov ah, 09h
        int 21h
        mov al, bl
        mov ah, 4Ch
        int 21h
said    db 'shrunk and grown back$'
        times 128 db 0
stack_top:
