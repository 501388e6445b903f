; The video state saved (AX=4F04h) in mode 101h with its window moved, mode 03h set, and the
; state put back: mode, window and a DAC entry are as they were. The exit status is 0 when so,
; else the number of the check that failed.
org 100h
        mov ax, 4F02h
        mov bx, 101h
        int 10h
        mov ax, 4F05h
        xor bx, bx
        mov dx, 3
        int 10h
        mov ax, 1010h                   ; entry 7: 1, 2, 3
        mov bx, 7
        mov dh, 1
        mov ch, 2
        mov cl, 3
        int 10h
        mov ax, 4F04h                   ; the size, in 64-byte blocks
        xor dl, dl
        mov cx, 0Fh
        int 10h
        cmp bx, 4096 / 64
        mov al, 1
        ja failed
        push ds
        pop es
        mov ax, 4F04h
        mov dl, 1
        mov cx, 0Fh
        mov bx, buffer
        int 10h
        cmp ax, 004Fh
        mov al, 2
        jne failed
        mov ax, 0003h
        int 10h
        mov ax, 4F04h
        mov dl, 2
        mov cx, 0Fh
        mov bx, buffer
        int 10h
        cmp ax, 004Fh
        mov al, 3
        jne failed
        mov ax, 4F03h
        int 10h
        cmp bx, 101h
        mov al, 4
        jne failed
        mov ax, 4F05h
        mov bx, 0100h
        int 10h
        cmp dx, 3
        mov al, 5
        jne failed
        mov ax, 1015h
        mov bx, 7
        int 10h
        mov al, 6
        cmp dh, 1
        jne failed
        cmp cx, 0203h
        jne failed
        mov ax, 4C00h
        int 21h
failed:
        mov ah, 4Ch
        int 21h

buffer  times 4096 db 0
