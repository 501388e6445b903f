; Mode 13h through memory and the video BIOS: row y of the picture in colour y, a pixel by
; AH=0Ch, DAC entry 1 by AX=1010h and entry 2 by the ports, an 'A' by the teletype, read back
; from the pixels by AH=08h and given as the exit status.
org 100h
        mov ax, 0013h
        int 10h
        mov ax, 0A000h
        mov es, ax
        xor di, di
        xor dx, dx
rows:
        mov al, dl
        mov cx, 320
        rep stosb
        inc dx
        cmp dx, 200
        jb rows

        mov ax, 0CC8h           ; colour 200 at (5, 7)
        xor bx, bx
        mov cx, 5
        mov dx, 7
        int 10h
        mov ax, 1010h           ; entry 1: red
        mov bx, 1
        mov dh, 63
        xor cx, cx
        int 10h
        mov dx, 3C8h            ; entry 2: blue
        mov al, 2
        out dx, al
        inc dx
        xor al, al
        out dx, al
        out dx, al
        mov al, 63
        out dx, al

        mov ah, 02h             ; row 3, column 0
        xor bh, bh
        mov dx, 0300h
        int 10h
        mov ax, 0E41h           ; 'A' in colour 15
        mov bx, 000Fh
        int 10h
        mov ah, 02h
        xor bh, bh
        mov dx, 0300h
        int 10h
        mov ah, 08h
        int 10h
        mov ah, 4Ch
        int 21h
