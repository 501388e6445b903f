; Patches the immediate of a routine it has already run, three times: each call prints what
; the routine holds by then.
        org 100h
        mov cx, 3
again:  call show
        inc byte [letter+1]
        loop again
        mov ax, 4C00h
        int 21h
show:
letter: mov dl, 'A'
        mov ah, 02h
        int 21h
        ret
