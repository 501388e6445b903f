; Runs into an invalid opcode after printing a line.
        org 100h
        mov ah, 09h
        mov dx, message
        int 21h
        db 0Fh, 0FFh
        mov ax, 4C00h
        int 21h
message db 'before the fault', 13, 10, '$'
