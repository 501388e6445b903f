; Mode X as the demos set it: mode 13h unchained to 320x240, each plane filled through the map
; mask, the display start moved ten rows down, panned by one pixel, and the screen split below
; scan line 299 to show memory from address 0. Plane p, memory row r holds colour r + 64 p.
org 100h
        mov ax, 0013h
        int 10h
        mov dx, 3C4h
        mov ax, 0604h           ; memory mode: chain-4 off
        out dx, ax
        mov dx, 3C2h
        mov al, 0E3h
        out dx, al
        mov dx, 3D4h
        mov ax, 2C11h           ; unprotect the timing registers
        out dx, ax
        mov si, timing
        mov cx, 10
set_timing:
        lodsw
        out dx, ax
        loop set_timing

        mov ax, 0A000h
        mov es, ax
        mov bl, 0               ; plane
fill_plane:
        mov dx, 3C4h
        mov al, 02h             ; map mask: this plane only
        mov ah, 1
        mov cl, bl
        shl ah, cl
        out dx, ax
        xor di, di
        mov al, bl
        mov cl, 6
        shl al, cl
        mov si, 480
fill_row:
        mov cx, 80
        rep stosb
        inc al
        dec si
        jnz fill_row
        inc bl
        cmp bl, 4
        jb fill_plane

        mov dx, 3D4h
        mov ax, 030Ch           ; display start 800: ten rows of 80
        out dx, ax
        mov ax, 200Dh
        out dx, ax
        mov dx, 3DAh            ; attribute controller to its index
        in al, dx
        mov dx, 3C0h
        mov al, 33h             ; horizontal pel panning, palette kept on
        out dx, al
        mov al, 2               ; one pixel in 256 colours
        out dx, al
        mov dx, 3D4h
        mov ax, 2B18h           ; line compare 12Bh = 299: bits 0-7
        out dx, ax
        mov al, 07h             ; bit 8 in the overflow register
        out dx, al
        inc dx
        in al, dx
        or al, 10h
        out dx, al
        dec dx
        mov al, 09h             ; bit 9 in the maximum scan line register
        out dx, al
        inc dx
        in al, dx
        and al, 0BFh
        out dx, al
        mov ax, 4C00h
        int 21h

timing  dw 0D06h, 3E07h, 4109h, 0EA10h, 0AC11h, 0DF12h, 0014h, 0E715h, 0616h, 0E317h
