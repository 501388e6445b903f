; A line nobody hooked: the Sound Blaster's interrupt forced on IRQ 10, unmasked, with the ROM's
; handler on INT 72h; then on IRQ 5, below the cascade, to the program's own handler. Prints
; how many times its handler ran, the in-service registers of the slave and the master, the
; byte the BIOS noted at 0040h:006Bh and whether the BIOS tick went on (5 ticks while it
; polls the count); the status is the ticks counted over those waits.
        org 100h
BASE    equ 220h
        mov dx, BASE + 6
        mov al, 1
        out dx, al
        xor al, al
        out dx, al
        mov dx, BASE + 0Eh
.rst:   in al, dx
        test al, 80h
        jz .rst
        mov bl, 08h                         ; IRQ 10, to the ROM
        call irq_select
        in al, 0A1h
        and al, 0FBh
        out 0A1h, al
        sti
        mov al, 0F2h
        call dsp
        hlt                                 ; the interrupt, or the next tick
        hlt
        mov dx, BASE + 0Eh                  ; acknowledged at the card, which may ask again
        in al, dx
        in al, 0A1h
        or al, 04h
        out 0A1h, al
        mov ax, 250Dh                       ; IRQ 5, to the program
        mov dx, handler
        int 21h
        in al, 21h
        and al, 0DFh
        out 21h, al
        mov bl, 02h
        call irq_select
        mov al, 0F2h
        call dsp
        push 0040h
        pop es
        mov si, [es:006Ch]
        mov bx, 32                          ; a bound: about half a second of this loop
.outer: xor cx, cx
.wait:  mov ax, [es:006Ch]
        sub ax, si
        cmp ax, 5
        jae .ticked
        loop .wait
        dec bx
        jnz .outer
.ticked:
        mov di, ax
        in al, 21h
        or al, 20h
        out 21h, al
        mov ax, [count]
        call hex16s
        mov al, 0Bh
        out 0A0h, al
        out 20h, al
        xor ax, ax
        in al, 0A0h
        call hex16s
        in al, 20h
        call hex16s
        mov al, [es:006Bh]
        call hex16s
        mov ax, di
        mov ah, 4Ch
        int 21h

irq_select:                                 ; mixer register 80h from BL
        mov dx, BASE + 4
        mov al, 80h
        out dx, al
        inc dx
        mov al, bl
        out dx, al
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
        push dx
        mov dx, BASE + 0Eh
        in al, dx
        inc word [cs:count]
        mov al, 20h
        out 20h, al
        pop dx
        pop ax
        iret

%include "print.inc"
count   dw 0
