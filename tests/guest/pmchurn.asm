; The timer's interrupt in protected mode while code is translated anew at a great rate: ten
; times over, the timer masked until its request is waiting at the controller, then unmasked and
; a stretch of code rewritten and run again and again until the program's handler has counted the
; interrupt. The processor library is renewed now and then on such a load; an interrupt raised
; for it must survive that. Prints the interrupts counted; status their number, 10.
        org 100h
%include "pm.inc"
        cli
        PM_SETUP 1
        in al, 21h
        mov [mask], al
        mov bl, 20h
        call pic_base
        PM_ENTER rounds, 1
[bits 32]
rounds: sti
        mov ecx, 10
.round: push ecx
        mov al, 0FFh            ; the timer masked until its request waits
        out 21h, al
.irr:   mov al, 0Ah
        out 20h, al
        in al, 20h
        test al, 1
        jz .irr
        mov ebx, [ticks]
        mov al, 0FEh
        out 21h, al
        mov edx, 1000           ; far longer than the interrupt may take
.churn: mov edi, buffer         ; a store into each part of the code, and the code run
.dirty: mov byte [edi], 40h
        add edi, 256
        cmp edi, buffer_end
        jb .dirty
        call buffer
        cmp ebx, [ticks]
        jne .taken
        dec edx
        jnz .churn
        pop ecx
        jmp .out
.taken: pop ecx
        loop .round
.out:   cli
        PM_LEAVE back

[bits 32]
timer:  push eax
        inc dword [ticks]
        mov al, 20h
        out 20h, al
        pop eax
        iretd
[bits 16]

back:   mov bl, 08h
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

%include "print.inc"
good    db ' timer interrupts through code translated anew', 13, 10, '$'
mask    db 0
        align 4
ticks   dd 0
        align 8
idt     times 20h dq 0
        GATE timer, 8Eh
        times 256 - 21h dq 0
        PM_TABLES
        align 16
buffer: times 8000 db 40h       ; INC EAX
        ret
buffer_end:
