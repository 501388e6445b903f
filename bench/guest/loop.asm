; A tight loop of register instructions: 20 x 10,000,000 x 2 instructions, then the end.
        org 100h
        mov ebx, 20
outer:  mov ecx, 10000000
inner:  dec ecx
        jnz inner
        dec ebx
        jnz outer
        int 20h
