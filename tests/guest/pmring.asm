; A ring change and back: the TSS gives ring 0's stack, an IRET goes to code at ring 3 with
; interrupts on, which tries CLI and INT 31h (protection faults there: error code 0, and the gate
; for a gate ring 3 may not use, each taken at ring 0 and returned from), waits for three timer
; interrupts (at vector 08h, the controller left where the BIOS put it) and calls INT 30h through
; a gate that ring 3 may use. The ring-0 handlers check that the processor switched to the TSS's
; stack (SS ring 0's, ESP below ESP0 by the five words it pushed: ring 3's SS, ESP, EFLAGS, CS and
; EIP); INT 30h's drops the ring-3 frame and goes back to real mode. Prints what ring 3 saw of
; itself and what the handlers saw; status 0 when all is as on a 386.
        org 100h
%include "pm.inc"
        cli
        PM_SETUP 1
        mov dword [tss_esp0], ring0_top
        in al, 21h
        mov [mask], al
        mov al, 0FEh            ; the timer alone
        out 21h, al
        PM_ENTER ring0, 1
[bits 32]
ring0:  mov ax, SEL_TSS
        ltr ax
        mov [ring0_esp], esp
        push dword SEL_R3DATA | 3
        push dword ring3_top
        pushfd
        or dword [esp], 200h    ; interrupts on at ring 3
        push dword SEL_R3CODE | 3
        push dword ring3
        iretd
ring0_back:
        PM_LEAVE back

[bits 32]
ring3:  mov ax, SEL_R3DATA | 3
        mov ds, ax
        mov ax, cs
        mov [r3_cs], ax
        mov ax, ss
        mov [r3_ss], ax
        mov [r3_esp], esp
        cli                     ; not at ring 3 with IOPL 0: the fault handler skips it
        int 31h                 ; nor through a gate of ring 0's
.wait:  cmp dword [ticks], 3
        jb .wait
        int 30h
        jmp $                   ; the handler does not come back here

on_gp:  push eax
        push ebx
        push ds
        mov ax, SEL_DATA32
        mov ds, ax
        mov ebx, [faults]
        and ebx, 1
        mov eax, [esp + 12]     ; the error code
        mov [g_codes + ebx * 2], ax
        mov eax, [esp + 20]
        mov [g_cs], ax
        inc dword [faults]
        mov ebx, [esp + 16]     ; past CLI, or INT 31h
        inc dword [esp + 16]
        cmp byte [ebx], 0CDh
        jne .past
        inc dword [esp + 16]
.past:  pop ds
        pop ebx
        pop eax
        add esp, 4
        iretd

timer:  push eax
        push ds
        mov ax, SEL_DATA32
        mov ds, ax
        mov eax, [esp + 12]
        mov [t_cs], ax
        lea eax, [esp + 8]
        mov [t_esp], eax
        inc dword [ticks]
        mov al, 20h
        out 20h, al
        pop ds
        pop eax
        iretd

on_30:  mov ax, SEL_DATA32
        mov ds, ax
        mov [h_ss], ss
        mov [h_esp], esp
        mov eax, [esp + 4]
        mov [h_cs], ax
        mov eax, [esp + 12]
        mov [h_esp3], eax
        mov eax, [esp + 16]
        mov [h_ss3], ax
        mov ax, SEL_DATA32      ; the ring-3 excursion over
        mov es, ax
        mov esp, [ring0_esp]
        jmp ring0_back
[bits 16]

back:   mov al, [mask]
        out 21h, al
        sti
        mov si, shown
.show:  mov ax, [si]
        call hex16s
        add si, 2
        cmp si, shown_end
        jb .show
        mov dx, crlf
        call say
        mov al, 'c'
        cmp word [r3_cs], SEL_R3CODE | 3
        jne bad
        cmp word [h_cs], SEL_R3CODE | 3
        jne bad
        mov al, 's'
        cmp word [r3_ss], SEL_R3DATA | 3
        jne bad
        cmp word [h_ss3], SEL_R3DATA | 3
        jne bad
        cmp word [h_ss], SEL_DATA32
        jne bad
        mov al, 'e'
        cmp dword [h_esp], ring0_top - 20
        jne bad
        mov eax, [r3_esp]
        cmp [h_esp3], eax
        jne bad
        cmp eax, ring3_top
        jne bad
        mov al, 'g'
        cmp dword [faults], 2
        jne bad
        cmp word [g_codes], 0
        jne bad
        cmp word [g_codes + 2], 31h * 8 + 2
        jne bad
        cmp word [g_cs], SEL_R3CODE | 3
        jne bad
        mov al, 't'
        cmp word [t_cs], SEL_R3CODE | 3
        jne bad
        cmp dword [t_esp], ring0_top - 20
        jne bad
        mov dx, good
        call say
        mov ax, 4C00h
        int 21h
bad:    mov [which], al
        mov dx, wrong
        call say
        mov ax, 4C01h
        int 21h

%include "print.inc"
good    db 'ring 3 and back through the TSS', 13, 10, '$'
crlf    db 13, 10, '$'
wrong   db 'wrong at '
which   db '?', 13, 10, '$'
shown:                          ; what ring 3 saw, then what the handler saw
r3_cs   dw 0
r3_ss   dw 0
h_cs    dw 0
h_ss3   dw 0
h_ss    dw 0
g_codes dw 0FFFFh, 0FFFFh       ; what the fault's handler saw
g_cs    dw 0
t_cs    dw 0                    ; and the timer's
shown_end:
mask    db 0
        align 4
r3_esp  dd 0
h_esp   dd 0
h_esp3  dd 0
faults  dd 0
ticks   dd 0
t_esp   dd 0
ring0_esp dd 0
        align 8
idt     times 8 dq 0
        GATE timer, 8Eh
        times 4 dq 0
        GATE on_gp, 8Eh
        times 30h - 14 dq 0
        GATE on_30, 0EEh
        times 256 - 31h dq 0
        align 16
        times 256 db 0
ring0_top:
        times 256 db 0
ring3_top:
        PM_TABLES
