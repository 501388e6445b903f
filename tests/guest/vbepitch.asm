; Mode 111h (640x480, 5:6:5) with lines of 1024 pixels (2048 bytes, so each 64 KB window holds
; 32 lines) and the display started at pixel 8 of line 10 during the retrace. Memory line L,
; pixel P holds red L mod 32, green P mod 64, blue the window. The registers of the scan line
; and display start calls are the exit status: 0 when all were as expected.
org 100h
        mov ax, 4F02h
        mov bx, 111h
        int 10h
        cmp ax, 004Fh
        jne failed
        mov ax, 4F06h
        xor bl, bl
        mov cx, 1024
        int 10h
        cmp ax, 004Fh
        jne failed
        cmp bx, 2048
        jne failed
        cmp cx, 1024
        jne failed
        cmp dx, 1024                            ; 2 MB of 2048-byte lines
        jne failed

        xor dx, dx
fill:
        push dx
        mov ax, 4F05h
        xor bx, bx
        int 10h
        pop dx
        mov ax, 0A000h
        mov es, ax
        xor di, di
pixel:
        mov ax, di
        and ax, 0F800h
        mov bx, di
        and bx, 007Eh
        shl bx, 4
        or ax, bx
        or ax, dx
        stosw
        test di, di
        jnz pixel
        inc dx
        cmp dx, 16
        jb fill

        mov ax, 4F07h
        mov bl, 80h
        mov cx, 8
        mov dx, 10
        int 10h
        cmp ax, 004Fh
        jne failed
        mov ax, 4F07h
        mov bl, 1
        int 10h
        cmp cx, 8
        jne failed
        cmp dx, 10
        jne failed
        mov ax, 4F09h                           ; no palette in direct colour
        xor bl, bl
        mov cx, 1
        xor dx, dx
        int 10h
        cmp ax, 034Fh
        jne failed
        mov ax, 4C00h
        int 21h
failed:
        mov ax, 4C01h
        int 21h
