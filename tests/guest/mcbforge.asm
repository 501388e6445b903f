; Writes over its own memory control block (CS-1) a middle block of FFFFh paragraphs, which runs
; past the end of memory, then asks DOS for memory, to shrink its block and to run a program:
; each answers with the carry and its error in AX, printed. Its exit finds the chain destroyed.
        org 100h
        mov ax, cs
        dec ax
        mov es, ax
        mov byte [es:0], 'M'
        mov word [es:3], 0FFFFh
        mov ah, 48h
        mov bx, 10h
        int 21h
        call result
        push cs
        pop es
        mov ah, 4Ah
        mov bx, 100h
        int 21h
        call result
        mov [block + 4], cs
        push cs
        pop es
        mov bx, block
        mov dx, self
        mov ax, 4B00h
        int 21h
        call result
        mov ax, 4C00h
        int 21h

%include "print.inc"

self    db 'MCBFORGE.COM', 0
tail    db 0, 13
block   dw 0, tail, 0, 0, 0, 0, 0
