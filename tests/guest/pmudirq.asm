; An exception and a hardware interrupt waiting at once in protected mode: the timer's request
; waits at the controller while it is masked, and the instruction right after unmasking it is an
; invalid one (LOCK before NOP), which the machine itself finds. Each handler must run once: the
; invalid opcode's with the return address on the instruction, the timer's for its one request.
; Prints the timer's count, the invalid opcode's calls and where it came from; status 0 when each
; ran once and the return address is right.
        org 100h
%include "pm.inc"
        cli
        PM_SETUP 1
        in al, 21h
        mov [mask], al
        mov bl, 20h
        call pic_base
        mov al, 0FFh
        out 21h, al
        PM_ENTER both, 1
[bits 32]
both:   sti
.irr:   mov al, 0Ah             ; the timer's request waiting
        out 20h, al
        in al, 20h
        test al, 1
        jz .irr
        mov al, 0FEh
        out 21h, al
lock_at:
        db 0F0h, 90h            ; LOCK NOP
        mov eax, [ticks]        ; the next tick is 55 ms away
        mov [after], eax
        cli
        PM_LEAVE back

[bits 32]
timer:  push eax
        inc dword [ticks]
        mov al, 20h
        out 20h, al
        pop eax
        iretd
on_ud:  push eax
        inc dword [uds]
        mov eax, [esp + 4]
        mov [ud_eip], eax
        pop eax
        add dword [esp], 2
        iretd
[bits 16]

back:   mov bl, 08h
        call pic_base
        mov al, [mask]
        out 21h, al
        sti
        mov ax, [after]
        call hex16s
        mov ax, [uds]
        call hex16s
        mov ax, [ud_eip]
        call hex16
        mov dx, crlf
        call say
        mov al, 1
        cmp dword [after], 1
        jne .exit
        cmp dword [uds], 1
        jne .exit
        cmp dword [ud_eip], lock_at
        jne .exit
        mov al, 0
.exit:  mov ah, 4Ch
        int 21h

%include "pic.inc"

%include "print.inc"
crlf    db 13, 10, '$'
mask    db 0
        align 4
ticks   dd 0
after   dd 0
uds     dd 0
ud_eip  dd 0
        align 8
idt     times 6 dq 0
        GATE on_ud, 8Eh
        times 20h - 7 dq 0
        GATE timer, 8Eh
        times 256 - 21h dq 0
        PM_TABLES
