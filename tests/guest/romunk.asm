; Asks the ROM for services this PC does not have (the printer's status, the serial port, the
; disk), twice each: the registers come back as they went, and the program goes on.
        org 100h
        mov cx, 2
.again: mov ax, 0200h                   ; printer status
        mov dx, 0
        int 17h
        cmp ax, 0200h
        jne bad
        mov ax, 0300h                   ; serial port status
        int 14h
        cmp ax, 0300h
        jne bad
        mov ax, 0800h                   ; disk parameters
        int 13h
        cmp ax, 0800h
        jne bad
        loop .again
        mov dx, ok
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
bad:    mov ax, 4C01h
        int 21h
ok      db 'unknown, untouched$'
