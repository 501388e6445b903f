; Mode 06h: bytes into both banks, a pixel by AH=0Ch in the last corner, and what AH=0Dh reads
; there and at (1, 0) as the exit status (10 x the second + the first).
org 100h
        mov ax, 0006h
        int 10h
        mov ax, 0B800h
        mov es, ax
        mov byte [es:0000h], 81h        ; line 0: dots 0 and 7
        mov byte [es:2000h + 79], 0FFh  ; line 1: its last eight dots
        mov ax, 0C01h
        xor bx, bx
        mov cx, 639
        mov dx, 199
        int 10h
        mov ah, 0Dh
        mov cx, 639
        mov dx, 199
        int 10h
        mov bl, al
        mov ah, 0Dh
        mov cx, 1
        xor dx, dx
        int 10h
        mov ah, 10
        mul ah
        add al, bl
        mov ah, 4Ch
        int 21h
