; Mode 04h as CGA programs drew it: bytes straight into both banks of B800h, a pixel by
; AH=0Ch on an odd line, palette 0 chosen by AH=0Bh, an 'A' by the teletype on text row 1, and
; the pixel read back by AH=0Dh as the exit status.
org 100h
        mov ax, 0004h
        int 10h
        mov ax, 0B800h
        mov es, ax
        mov byte [es:0000h], 0E4h       ; line 0: colours 3 2 1 0
        mov byte [es:2000h], 1Bh        ; line 1: colours 0 1 2 3
        mov byte [es:0050h], 0FFh       ; line 2: four dots of colour 3
        mov ax, 0C02h                   ; colour 2 at (100, 51)
        xor bx, bx
        mov cx, 100
        mov dx, 51
        int 10h
        mov ax, 0B00h                   ; palette 0: green, red, brown
        mov bx, 0100h
        int 10h
        mov ah, 02h
        xor bh, bh
        mov dx, 0100h                   ; row 1, column 0
        int 10h
        mov ax, 0E41h
        mov bl, 3
        int 10h
        mov ah, 0Dh
        mov cx, 100
        mov dx, 51
        int 10h
        mov ah, 4Ch
        int 21h
