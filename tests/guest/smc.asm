; Stores into the instruction it runs next, for ever: the processor keeps translating it anew.
        org 100h
again:  mov byte [next], 90h
next:   nop
        jmp again
