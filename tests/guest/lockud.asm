; Instructions a 486 refuses: LOCK before CMPSB, and a far call through a register. The program's
; own invalid-opcode handler counts them and steps over each; then one with no handler of its own.
        org 100h
        mov ax, 3506h
        int 21h
        mov [old6], bx
        mov [old6+2], es
        mov ax, 2506h
        mov dx, refused
        int 21h
        db 0F0h, 0A6h           ; lock cmpsb
        db 0FFh, 0D8h           ; call far ax
        mov ah, 09h
        mov dx, message
        int 21h
        push ds
        lds dx, [cs:old6]
        mov ax, 2506h
        int 21h
        pop ds
        db 0F0h, 0A6h           ; with the BIOS's vector: the program is ended
        mov ax, 4C00h
        int 21h
refused:
        push bp
        mov bp, sp
        add word [bp+2], 2      ; past the two bytes
        inc byte [count]
        pop bp
        iret
old6    dd 0
message db 'refused '
count   db '0', ' times', 13, 10, '$'
