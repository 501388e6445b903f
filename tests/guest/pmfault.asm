; Exceptions in protected mode, each through the program's own IDT and back: a general
; protection fault from loading a selector past the end of the GDT (its error code the selector),
; an invalid opcode (UD2), a divide error and INT 3. Each handler checks where the processor says
; it came from, and the fault's handler its error code; faults return past their instruction.
; Prints the error code and what each handler found; status 15 when all four were as on a 386.
        org 100h
%include "pm.inc"
        cli
        PM_SETUP 1
        PM_ENTER faults, 1
[bits 32]
faults: mov ax, 58h             ; index 11: past the GDT's end
gp_at:  mov es, ax
        mov ax, es
        cmp ax, SEL_DATA32      ; the load did not happen
        jne .no_gp
        or byte [passed], 1
.no_gp:
ud_at:  ud2
        xor edx, edx
        xor ecx, ecx
        mov eax, 1234h
de_at:  div ecx
        int3
bp_after:
        mov eax, cr0
        mov [pm_cr0], eax
        PM_LEAVE back

[bits 32]
; Each handler sets its bit in `seen` where the return address (and error code) are right.
on_gp:  pop eax                 ; the error code
        mov [gp_code], eax
        cmp dword [esp], gp_at
        jne .skip
        cmp eax, 58h
        jne .skip
        or byte [seen], 1
.skip:  add dword [esp], 2      ; past MOV ES, AX
        iretd
on_ud:  cmp dword [esp], ud_at
        jne .skip
        or byte [seen], 2
.skip:  add dword [esp], 2
        iretd
on_de:  cmp dword [esp], de_at
        jne .skip
        cmp eax, 1234h          ; nothing was divided
        jne .skip
        or byte [seen], 4
.skip:  add dword [esp], 2
        iretd
on_bp:  cmp dword [esp], bp_after
        jne .skip
        cmp word [esp + 4], SEL_CODE32
        jne .skip
        or byte [seen], 8
.skip:  iretd
[bits 16]

back:   sti
        mov al, 'p'
        test byte [pm_cr0], 1
        jz bad
        mov ax, [gp_code]
        call hex16s
        mov bx, names
        mov cl, [seen]
.name:  mov dx, bx
        test cl, 1
        jnz .ok
        mov dx, missed
.ok:    call say
        add bx, 4
        shr cl, 1
        cmp bx, names + 16
        jb .name
        mov dx, crlf
        call say
        mov al, [seen]
        test byte [passed], 1   ; the selector load that faulted left ES alone
        jnz .exit
        and al, 0Eh
.exit:        mov ah, 4Ch
        int 21h
bad:    mov [which], al
        mov dx, wrong
        call say
        mov ax, 4CFFh
        int 21h

%include "print.inc"
names   db 'GP $UD $DE $BP $'
missed  db '-- $'
crlf    db 13, 10, '$'
wrong   db 'wrong at '
which   db '?', 13, 10, '$'
seen    db 0
passed  db 0
        align 4
gp_code dd 0FFFFh
pm_cr0  dd 0
        align 8
idt     GATE on_de, 8Eh
        dq 0, 0
        GATE on_bp, 8Eh
        dq 0, 0
        GATE on_ud, 8Eh
        times 6 dq 0
        GATE on_gp, 8Eh
        times 256 - 14 dq 0
        PM_TABLES
