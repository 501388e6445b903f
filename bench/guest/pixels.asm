; A mode 13h pixel loop as the effects draw: 1,000 frames of 64,000 byte stores to the frame
; buffer, each pixel a colour worked out from its place (64 million pixels), then the end.
        org 100h
        mov ax, 13h
        int 10h
        mov ax, 0A000h
        mov es, ax
        mov bx, 1000
frame:  xor di, di
        mov cx, 64000
pixel:  mov ax, di
        add al, bl
        mov [es:di], al
        inc di
        dec cx
        jnz pixel
        dec bx
        jnz frame
        mov ax, 3
        int 10h
        int 20h
