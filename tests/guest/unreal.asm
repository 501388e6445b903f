; To protected mode and back, keeping a 4 GB data segment in FS (unreal mode), then extended
; memory through it: a word at 2 MB, and the A20 gate opened and closed at 1 MB. Prints what
; it read and ends with status 0 when all is as on a 386.
        org 100h
        cli
        in al, 92h              ; the fast A20 gate open
        or al, 2
        out 92h, al
        xor eax, eax
        mov ax, cs
        shl eax, 4
        add eax, gdt
        mov [gdtr+2], eax
        lgdt [gdtr]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp short .pm
.pm:    mov bx, 8               ; the flat data descriptor
        mov fs, bx
        and al, 0FEh
        mov cr0, eax
        jmp short .rm
.rm:    xor ax, ax
        mov fs, ax              ; base 0 again; the 4 GB limit stays
        sti
        mov edi, 200000h
        mov dword [fs:edi], 12345678h
        mov ebx, [fs:edi]
        mov al, '2'
        cmp ebx, 12345678h
        jne .bad
        ; gate open: 1 MB is memory of its own
        xor esi, esi
        mov edi, 100000h
        mov byte [fs:esi], 11h
        mov byte [fs:edi], 22h
        mov al, 'o'
        cmp byte [fs:esi], 11h
        jne .bad
        ; gate closed: 1 MB shows address 0 again
        in al, 92h
        and al, 0FDh
        out 92h, al
        mov byte [fs:edi], 33h
        mov al, 'c'
        cmp byte [fs:esi], 33h
        jne .bad
        mov ah, 09h
        mov dx, good
        int 21h
        mov ax, 4C00h
        int 21h
.bad:   mov [which], al
        mov ah, 09h
        mov dx, bad
        int 21h
        mov ax, 4C01h
        int 21h
good    db 'unreal: 2 MB, A20 open and closed', 13, 10, '$'
bad     db 'wrong at '
which   db '?', 13, 10, '$'
gdtr    dw 15
        dd 0
gdt     dq 0
        dw 0FFFFh, 0            ; limit 4 GB, base 0, data read/write, 4 KB granularity
        db 0, 92h, 0CFh, 0
