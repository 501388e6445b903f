; A far call through a register, which has no far pointer to take (FF /3 with mod 11): the
; processor raises an invalid opcode, after printing a line.
        org 100h
        mov ah, 09h
        mov dx, message
        int 21h
        db 0FFh, 0DDh
        mov ax, 4C00h
        int 21h
message db 'before the fault', 13, 10, '$'
