; Switches the processor to protected mode, as DOS extenders do, and calls DOS there through an
; interrupt: the machine does not take interrupts through a program's own table yet.
        org 100h
        cli
        mov eax, cr0
        or al, 1
        mov cr0, eax
        int 21h
        jmp $
