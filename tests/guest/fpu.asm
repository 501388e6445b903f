; What a program finds of a coprocessor, each way programs of the period look: the equipment
; word from INT 11h and in the BIOS data area, and the probe of FNINIT with FNSTSW to memory,
; FNSTSW AX and FNSTCW, which leave their operands as they were where nothing answers, and
; CR0's extension type bit through SMSW. Prints the answers and ends with them as its status:
; 1 INT 11h, 2 40:10h, 4 the status word in memory, 8 in AX, 10h the control word, 20h ET.
        org 100h
        xor bx, bx
        int 11h
        test al, 2
        jz .bda
        or bl, 1
.bda:   push ds
        xor ax, ax
        mov ds, ax
        test byte [410h], 2
        pop ds
        jz .probe
        or bl, 2
.probe: fninit
        mov word [status], 5A5Ah
        fnstsw [status]
        cmp byte [status], 0
        jne .ax
        or bl, 4
.ax:    mov ax, 5A5Ah
        fnstsw ax
        test al, al
        jnz .cw
        or bl, 8
.cw:    mov word [control], 0
        fnstcw [control]
        mov ax, [control]
        and ax, 103Fh
        cmp ax, 3Fh
        jne .done
        or bl, 10h
.done:  smsw ax
        test al, 10h
        jz .print
        or bl, 20h
.print: mov ah, 09h
        mov dx, said
        int 21h
        mov ax, bx
        call hex16
        mov ah, 4Ch
        mov al, bl
        int 21h
%include "print.inc"
said    db 'coprocessor: $'
status  dw 0
control dw 0
