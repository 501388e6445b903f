; A line read from standard input (INT 21h AH=3Fh) while nobody has typed yet: the timer's
; interrupts come meanwhile. The first byte read is the exit status.
org 100h
        mov ah, 3Fh
        xor bx, bx
        mov cx, 16
        mov dx, line
        int 21h
        mov al, [line]
        mov ah, 4Ch
        int 21h
line    times 16 db 0
