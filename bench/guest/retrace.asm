; Mode 13h, then a frame loop paced by the vertical retrace, as the demos wait for it: each frame
; draws one more dot. It runs until the machine is stopped.
        org 100h
        mov ax, 13h
        int 10h
        mov ax, 0A000h
        mov es, ax
        xor di, di
        mov dx, 3DAh
frame:  in al, dx          ; the end of the retrace in progress
        test al, 8
        jnz frame
next:   in al, dx          ; the start of the next one
        test al, 8
        jz next
        mov byte [es:di], 15
        inc di
        jmp frame
