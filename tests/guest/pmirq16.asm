; The timer's interrupt in 16-bit protected mode: a 16-bit code segment and stack of the
; program's own GDT, the controller at 20h, and a 16-bit interrupt gate whose handler counts and
; ends each interrupt and returns with a 16-bit IRET; HLT until five came. Prints the count; the
; status is the count.
        org 100h
%include "pm.inc"
        cli
        PM_SETUP 1
        in al, 21h
        mov [mask], al
        mov bl, 20h
        call pic_base
        mov al, 0FEh            ; the timer alone
        out 21h, al
        lidt [pm_idtr]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp SEL_CODE16:pm16
pm16:   mov ax, SEL_DATA16      ; a 16-bit stack: the gate pushes words
        mov ds, ax
        mov ss, ax
        sti
.wait:  hlt
        cmp word [ticks], 5
        jb .wait
        cli
        mov eax, cr0
        and al, 0FEh
        mov cr0, eax
        push word [cs:pm_seg]
        push word rm
        retf
rm:     mov ax, cs
        mov ds, ax
        mov ss, ax
        lidt [pm_rm_idtr]
        mov bl, 08h
        call pic_base
        mov al, [mask]
        out 21h, al
        sti
        mov ax, [ticks]
        call hex16
        mov dx, good
        call say
        mov ax, [ticks]
        mov ah, 4Ch
        int 21h

%include "pic.inc"

timer:  push ax
        inc word [ticks]
        mov al, 20h
        out 20h, al
        pop ax
        iret

%include "print.inc"
good    db ' ticks in 16-bit protected mode', 13, 10, '$'
mask    db 0
ticks   dw 0
        align 8
idt     times 20h dq 0
        dw timer, SEL_CODE16    ; a 16-bit interrupt gate
        db 0, 86h
        dw 0
        times 256 - 21h dq 0
        PM_TABLES
