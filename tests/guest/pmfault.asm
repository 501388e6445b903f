; Exceptions in protected mode, each through the program's own IDT and back: a general protection
; fault from loading a selector past the end of the GDT and a segment-not-present fault from one
; whose descriptor is not present (the error code of each the selector), an invalid opcode (UD2,
; and LOCK before an instruction that takes none), a divide error, INT 3, the coprocessor not
; available while CR0.TS is set (its handler clears TS and the instruction runs again), and with
; CR0.NE set a division by zero the coprocessor was told not to mask, reported at the next FWAIT;
; last a double fault, from a segment-not-present fault whose own gate is not present. Each
; handler checks where the processor says it came from, and the faults' their error codes. Prints
; the two error codes and what each handler found; status 0 when all nine were as on a 486.
        org 100h
%include "pm.inc"
        cli
        PM_SETUP 1
        PM_ENTER faults, 1
[bits 32]
faults: mov ax, 58h             ; index 11: past the GDT's end
gp_at:  mov es, ax
        mov ax, SEL_ABSENT      ; a descriptor not present
np_at:  mov es, ax
        mov ax, es
        cmp ax, SEL_DATA32      ; neither load happened
        je .kept
        and word [seen], 0
.kept:
ud_at:  ud2
lock_at:
        db 0F0h, 90h            ; LOCK NOP
        xor edx, edx
        xor ecx, ecx
        mov eax, 1234h
de_at:  div ecx
        int3
bp_after:
        mov eax, cr0
        or al, 8                ; TS
        mov cr0, eax
nm_at:  fninit
        mov eax, cr0
        or al, 20h              ; NE: the coprocessor's errors as exception 16
        mov cr0, eax
        fldcw [control]
        fld1
        fldz
        fdivp st1, st0
mf_at:  fwait
        fninit
        mov eax, cr0
        and al, ~20h
        mov cr0, eax
        and byte [idt + 11 * 8 + 5], 7Fh ; the gate of segment-not-present faults not present
        mov [df_esp], esp
        mov ax, SEL_ABSENT
        mov es, ax
df_back:
        mov eax, cr0
        mov [pm_cr0], eax
        PM_LEAVE back

[bits 32]
; Each handler sets its bit in `seen` where the return address (and error code) are right.
on_gp:  pop eax                 ; the error code
        mov [codes], ax
        cmp dword [esp], gp_at
        jne .skip
        cmp eax, 58h
        jne .skip
        or byte [seen], 1
.skip:  add dword [esp], 2      ; past MOV ES, AX
        iretd
on_np:  pop eax
        mov [codes + 2], ax
        cmp dword [esp], np_at
        jne .skip
        cmp eax, SEL_ABSENT
        jne .skip
        or byte [seen], 2
.skip:  add dword [esp], 2
        iretd
on_ud:  cmp dword [esp], ud_at
        jne .lock
        or byte [seen], 4
.lock:  cmp dword [esp], lock_at
        jne .skip
        or byte [seen], 8
.skip:  add dword [esp], 2
        iretd
on_de:  cmp dword [esp], de_at
        jne .skip
        cmp eax, 1234h          ; nothing was divided
        jne .skip
        or byte [seen], 10h
.skip:  add dword [esp], 2
        iretd
on_bp:  cmp dword [esp], bp_after
        jne .skip
        cmp word [esp + 4], SEL_CODE32
        jne .skip
        or byte [seen], 20h
.skip:  iretd
on_nm:  cmp dword [esp], nm_at
        jne .skip
        or byte [seen], 40h
.skip:  clts                    ; and FNINIT again
        iretd
on_mf:  fnstsw [fpu_status]
        cmp dword [esp], mf_at
        jne .skip
        test byte [fpu_status], 4 ; ZE
        jz .skip
        or byte [seen], 80h
.skip:  fnclex                  ; and FWAIT again
        iretd
on_df:  pop eax                 ; an abort: no way back to the instruction
        or byte [idt + 11 * 8 + 5], 80h
        test eax, eax
        jnz .out
        or byte [seen + 1], 1
.out:   mov esp, [df_esp]
        jmp df_back
[bits 16]

back:   sti
        mov al, 'p'
        test byte [pm_cr0], 1
        jz bad
        mov al, 't'
        test byte [pm_cr0], 8
        jnz bad
        mov ax, [codes]
        call hex16s
        mov ax, [codes + 2]
        call hex16s
        mov bx, names
        mov cx, [seen]
.name:  mov dx, bx
        test cl, 1
        jnz .ok
        mov dx, missed
.ok:    call say
        add bx, 4
        shr cx, 1
        cmp bx, names_end
        jb .name
        mov dx, crlf
        call say
        xor al, al
        cmp word [seen], 01FFh
        je .exit
        inc al
.exit:  mov ah, 4Ch
        int 21h
bad:    mov [which], al
        mov dx, wrong
        call say
        mov ax, 4CFFh
        int 21h

%include "print.inc"
names   db 'GP $NP $UD $LK $DE $BP $NM $MF $DF $'
names_end:
missed  db '-- $'
crlf    db 13, 10, '$'
wrong   db 'wrong at '
which   db '?', 13, 10, '$'
        align 4
seen    dw 0
codes   dw 0FFFFh, 0FFFFh
control dw 037Bh                ; all masked but division by zero
fpu_status dw 0
pm_cr0  dd 0
df_esp  dd 0
        align 8
idt     GATE on_de, 8Eh
        dq 0, 0
        GATE on_bp, 8Eh
        dq 0, 0
        GATE on_ud, 8Eh
        GATE on_nm, 8Eh
        GATE on_df, 8Eh
        times 2 dq 0
        GATE on_np, 8Eh
        dq 0
        GATE on_gp, 8Eh
        dq 0, 0
        GATE on_mf, 8Eh
        times 256 - 17 dq 0
        PM_TABLES
