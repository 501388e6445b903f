; Prints a line through INT 21h AH=09h and ends with status 42.
        org 100h
        mov ah, 09h
        mov dx, message
        int 21h
        mov ax, 4C2Ah
        int 21h
message db 'Hello from the processor', 13, 10, '$'
