; Switches the processor to protected mode with no tables of its own and calls DOS there through
; an interrupt: the real-mode vector table taken as the IDT holds no gate, the processor faults
; taking the fault, and shuts down.
        org 100h
        cli
        mov eax, cr0
        or al, 1
        mov cr0, eax
        int 21h
        jmp $
