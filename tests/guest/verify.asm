; DOS's verify switch: off at the start, on after 2Eh AL=1, as 54h reads it, and off again;
; neither call fails. Prints what it read; the status is the three readings as bits.
        org 100h
        xor bl, bl
        mov ah, 54h
        stc
        int 21h
        jc bad
        or bl, al                           ; bit 0: at the start (0)
        mov ax, 2E01h
        stc
        int 21h
        jc bad
        mov ah, 54h
        int 21h
        shl al, 1
        or bl, al                           ; bit 1: after switching it on (1)
        mov ax, 2E00h
        int 21h
        mov ah, 54h
        int 21h
        shl al, 2
        or bl, al                           ; bit 2: after switching it off (0)
        mov dx, said
        mov ah, 09h
        int 21h
        mov al, bl
        mov ah, 4Ch
        int 21h
bad:    mov ax, 4CFFh
        int 21h
said    db 'verify off, on, off$'
