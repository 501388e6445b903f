; A handler that rewrites the INT that called it into the instruction meant, and goes back to
; run it, as a run-time library's arithmetic emulator does once a coprocessor is found: each of
; the INTs below must then run as the INC they became, each calling it once. Prints CX (ten
; rounds of four INCs) and the calls, and ends with the calls as its status.
        org 100h
        mov ax, 3560h
        int 21h
        mov [old], bx
        mov [old+2], es
        mov ax, 2560h
        mov dx, patch
        int 21h
        xor cx, cx
        mov si, 10
.round: call sites
        dec si
        jnz .round
        mov ax, cx
        call hex16
        mov dl, ' '
        call putc
        mov ax, [calls]
        call hex16
        push ds
        lds dx, [old]
        mov ax, 2560h
        int 21h
        pop ds
        mov al, [calls]
        mov ah, 4Ch
        int 21h

; Turned into INC CX, NOP on their first run; ten rounds leave CX at 10 times their number.
sites:  int 60h
        int 60h
        jmp short .on
.on:    int 60h
        int 60h
        ret

; Writes 41h 90h (INC CX, NOP) over the INT and returns onto it.
patch:  push bp
        mov bp, sp
        push bx
        push ds
        inc word [cs:calls]
        lds bx, [bp+2]
        sub bx, 2
        mov word [bx], 9041h
        mov [bp+2], bx
        pop ds
        pop bx
        pop bp
        iret
calls   dw 0
old     dd 0
%include "print.inc"
