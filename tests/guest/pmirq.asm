; The timer's interrupt taken in protected mode through an IDT of the program's own: the master
; controller moved to vectors 20h-27h with the timer alone unmasked, STI and HLT until its
; handler, which ends each interrupt at the controller, counted five (each HLT woken once, by one
; of them); then the controller back at 08h with its mask as it was, and real mode. Prints the
; count and the wakes; the status is the count. First, with interrupts on, INT 40h through a trap
; gate, whose handler finds IF still set, and INT 41h through an interrupt gate, which clears it.
        org 100h
%include "pm.inc"
        cli
        PM_SETUP 1
        in al, 21h
        mov [mask], al
        mov bl, 20h
        call pic_base
        mov al, 0FEh
        out 21h, al
        PM_ENTER counting, 1
[bits 32]
counting:
        sti
        int 40h
        int 41h
.wait:  hlt
        inc dword [wakes]
        cmp dword [ticks], 5
        jb .wait
        cli
        mov eax, cr0
        mov [pm_cr0], eax
        PM_LEAVE back
[bits 16]
back:   mov bl, 08h
        call pic_base
        mov al, [mask]
        out 21h, al
        sti
        mov al, 'p'
        test byte [pm_cr0], 1
        jz bad
        ; the BIOS's timer is the timer's again
        mov es, [zero]
        mov eax, [es:046Ch]
.tick:  hlt
        cmp eax, [es:046Ch]
        je .tick
        mov ax, [ticks]
        call hex16s
        mov ax, [wakes]
        call hex16
        mov dx, good
        mov ah, 09h
        int 21h
        mov al, 'g'
        mov ebx, [gate_if]
        and ebx, [gate_if + 8]
        test bh, 2              ; IF kept through the trap gate
        jz bad
        test byte [gate_if + 5], 2 ; and cleared through the interrupt gate
        jnz bad
        mov dx, gates
        mov ah, 09h
        int 21h
        mov ax, [ticks]
        mov ah, 4Ch
        int 21h
bad:    mov [which], al
        mov dx, wrong
        mov ah, 09h
        int 21h
        mov ax, 4CFFh
        int 21h

%include "pic.inc"

[bits 32]
trap:   push dword [esp + 8]    ; the flags as the program had them, IF in the trap gate's too
        pushfd
        pop dword [gate_if]
        pop dword [gate_if + 8]
        iretd
intr:   pushfd
        pop dword [gate_if + 4]
        iretd
timer:  push eax
        inc dword [ticks]
        mov al, 20h
        out 20h, al
        pop eax
        iretd
[bits 16]

%include "print.inc"
good    db ' ticks and wakes in protected mode', 13, 10, '$'
gates   db 'IF kept by the trap gate, cleared by the interrupt gate', 13, 10, '$'
wrong   db 'wrong at '
which   db '?', 13, 10, '$'
zero    dw 0
mask    db 0
        align 4
ticks   dd 0
wakes   dd 0
gate_if dd 0, 0, 0              ; FLAGS in the trap gate's handler, the interrupt gate's, before
pm_cr0  dd 0
        align 8
idt     times 20h dq 0
        GATE timer, 8Eh
        times 40h - 21h dq 0
        GATE trap, 8Fh
        GATE intr, 8Eh
        times 256 - 42h dq 0
        PM_TABLES
