; Leaves the timer's vector on an invalid opcode and ends, without staying resident.
        org 100h
        mov ax, 2508h
        mov dx, broken
        int 21h
        mov ax, 4C00h
        int 21h
broken: ud2
