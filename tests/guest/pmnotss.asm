; To ring 3 with no TSS loaded, and INT 30h from there through a gate ring 3 may use: the
; processor has no ring-0 stack to switch to, faults taking the fault, and shuts down. The
; machine ends the program; it goes on itself.
        org 100h
%include "pm.inc"
        cli
        PM_SETUP 1
        PM_ENTER ring0, 1
[bits 32]
ring0:  push dword SEL_R3DATA | 3
        push dword ring3_top
        pushfd
        push dword SEL_R3CODE | 3
        push dword ring3
        iretd
ring3:  int 30h
        jmp $
on_30:  jmp $
[bits 16]

        align 8
idt     times 30h dq 0
        GATE on_30, 0EEh
        times 256 - 31h dq 0
        times 64 db 0
ring3_top:
        PM_TABLES
