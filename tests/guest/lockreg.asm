; LOCK before BT with a register operand, in code the program writes as it runs: a 486 refuses
; it, and the program, having no handler of its own, is ended.
        org 100h
        mov di, form
        mov ax, 0FF0h           ; lock, then the 0Fh map
        stosw
        mov ax, 0C0A3h          ; bt ax, ax
        stosw
        jmp form
        mov ax, 4C00h
        int 21h
form:   times 8 db 90h
        mov ax, 4C07h
        int 21h
