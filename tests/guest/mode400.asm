; 320x400 in 256 colours: mode 13h unchained, byte addressing, and the maximum scan line
; register at 0 so that each of the 400 lines shows a memory row of its own. Plane p, memory
; row r holds colour (r mod 64) + 64 p.
org 100h
        mov ax, 0013h
        int 10h
        mov dx, 3C4h
        mov ax, 0604h           ; memory mode: chain-4 off
        out dx, ax
        mov dx, 3D4h
        mov ax, 0014h           ; underline location: doubleword mode off
        out dx, ax
        mov ax, 0E317h          ; mode control: byte mode
        out dx, ax
        mov al, 09h             ; maximum scan line 0: no line doubled
        out dx, al
        inc dx
        in al, dx
        and al, 0E0h
        out dx, al

        mov ax, 0A000h
        mov es, ax
        mov bl, 0
fill_plane:
        mov dx, 3C4h
        mov al, 02h
        mov ah, 1
        mov cl, bl
        shl ah, cl
        out dx, ax
        xor di, di
        mov si, 0               ; memory row
fill_row:
        mov ax, si
        and al, 63
        mov cl, 6
        mov bh, bl
        shl bh, cl
        or al, bh
        mov cx, 80
        rep stosb
        inc si
        cmp si, 400
        jb fill_row
        inc bl
        cmp bl, 4
        jb fill_plane
        mov ax, 4C00h
        int 21h
