; What REREAD.COM reads over its buffer: a routine that prints '2'.
        mov dl, '2'
        mov ah, 02h
        int 21h
        ret
        nop
