; Switches the processor to protected mode, as DOS extenders do.
        org 100h
        cli
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp $
