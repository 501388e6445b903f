; DOS's fast console output: INT 29h puts AL at the cursor, through the console device.
        org 100h
        mov al, 'O'
        int 29h
        mov al, 'K'
        int 29h
        mov al, 27
        int 29h
        mov al, '['
        int 29h
        mov al, '1'
        int 29h
        mov al, 'C'                     ; ANSI applies: one column right
        int 29h
        mov al, '!'
        int 29h
        mov ax, 4C00h
        int 21h
