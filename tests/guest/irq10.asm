; The Sound Blaster set to IRQ 10 (mixer register 80h) and its interrupt forced with DSP command
; F2h: the program's handler at INT 72h sees the line in service at both controllers and ends it
; at each. Prints the slave's and the master's in-service registers in the handler, then after
; it; the status is the number of interrupts taken.
        org 100h
BASE    equ 220h
        mov dx, BASE + 6                    ; reset the DSP
        mov al, 1
        out dx, al
        xor al, al
        out dx, al
        mov dx, BASE + 0Eh
.rst:   in al, dx
        test al, 80h
        jz .rst
        mov dx, BASE + 4                    ; the card's interrupt: IRQ 10
        mov al, 80h
        out dx, al
        inc dx
        mov al, 08h
        out dx, al
        mov ax, 3572h
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov ax, 2572h
        mov dx, handler
        int 21h
        in al, 0A1h
        and al, 0FBh
        out 0A1h, al
        sti
        mov al, 0F2h
        call dsp
        mov cx, 20                          ; a second at most
.wait:  cmp word [count], 0
        jne .taken
        hlt
        loop .wait
.taken: mov ax, [in_slave]
        call hex16s
        mov ax, [in_master]
        call hex16s
        call isrs
        xchg ax, bx
        call hex16s
        xchg ax, bx
        call hex16
        in al, 0A1h
        or al, 04h
        out 0A1h, al
        push ds
        lds dx, [old]
        mov ax, 2572h
        int 21h
        pop ds
        mov al, [count]
        mov ah, 4Ch
        int 21h

; AX the slave's in-service register, BX the master's.
isrs:   mov al, 0Bh
        out 0A0h, al
        out 20h, al
        xor ax, ax
        xor bx, bx
        in al, 20h
        mov bl, al
        in al, 0A0h
        ret

dsp:    push ax
        mov dx, BASE + 0Ch
.busy:  in al, dx
        test al, 80h
        jnz .busy
        pop ax
        out dx, al
        ret

handler:
        push ax
        push bx
        push dx
        call isrs
        mov [cs:in_slave], ax
        mov [cs:in_master], bx
        mov dx, BASE + 0Eh                  ; the card's 8-bit interrupt acknowledged
        in al, dx
        inc word [cs:count]
        mov al, 20h
        out 0A0h, al
        out 20h, al
        pop dx
        pop bx
        pop ax
        iret

%include "print.inc"
count     dw 0
in_slave  dw 0FFFFh
in_master dw 0FFFFh
old       dd 0
