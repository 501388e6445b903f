; Pushes for ever: the stack wraps round its segment and runs over the program's own code.
        org 100h
again:  push ax
        jmp again
