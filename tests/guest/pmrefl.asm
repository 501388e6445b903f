; The timer's interrupt taken in protected mode and handed to the BIOS in real mode, as a DOS
; extender does: the controller left at vector 08h, the program's handler there goes back to real
; mode, calls INT 08h through the vector table (the BIOS counts the tick and ends the interrupt),
; and returns to protected mode and to what it interrupted. The main loop, in 32-bit code, HLTs
; until the BIOS's tick count at 0040h:006Ch has gone up by 5. Prints the ticks and the handler's
; calls; status the ticks.
        org 100h
%include "pm.inc"
        cli
        PM_SETUP 1
        in al, 21h
        mov [mask], al
        mov al, 0FEh            ; the timer alone
        out 21h, al
        PM_ENTER waiting, 1
[bits 32]
waiting:
        mov eax, [fs:46Ch]
        mov [start], eax
        sti
.wait:  hlt
        mov eax, [fs:46Ch]
        sub eax, [start]
        cmp eax, 5
        jb .wait
        cli
        mov [ticks], eax
        PM_LEAVE back

[bits 32]
timer:  pushad
        mov [pm_esp], esp
        PM_LEAVE .rm
[bits 16]
.rm:    int 08h
        inc word [reflected]
        cli
        lidt [pm_idtr]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp dword SEL_CODE32:.pm
[bits 32]
.pm:    mov ax, SEL_DATA32
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov esp, [pm_esp]
        mov ax, SEL_FLAT
        mov fs, ax
        mov gs, ax
        popad
        iretd
[bits 16]

back:   mov al, [mask]
        out 21h, al
        sti
        mov ax, [ticks]
        call hex16s
        mov ax, [reflected]
        call hex16
        mov dx, good
        call say
        mov ax, [ticks]
        mov ah, 4Ch
        int 21h

%include "print.inc"
good    db ' reflected to the BIOS', 13, 10, '$'
mask    db 0
        align 4
start   dd 0
ticks   dd 0
pm_esp  dd 0
reflected dw 0
        align 8
idt     times 8 dq 0
        GATE timer, 8Eh
        times 256 - 9 dq 0
        PM_TABLES
