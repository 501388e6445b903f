; Plays three 8-bit single-cycle blocks (14h) through the Sound Blaster the way the older cards'
; drivers did: time constant 40h for about 11 kHz, DMA 1 set up anew for each block, the next
; block started once the card's interrupt says the last one is done. The buffer is an unsigned
; square wave of 20 samples a period. Exits with the number of interrupts.
        org 100h
BASE    equ 220h
BYTES   equ 2000
        cld
        mov dx, BASE + 6
        mov al, 1
        out dx, al
        xor al, al
        out dx, al
        mov dx, BASE + 0Eh
.rst:   in al, dx
        test al, 80h
        jz .rst
        ; the buffer in this program's own segment, below a 64 KB boundary
        mov di, buffer
        mov cx, BYTES
        xor bx, bx
.fill:  mov al, 0C0h
        cmp bx, 10
        jb .hi
        mov al, 40h
.hi:    stosb
        inc bx
        cmp bx, 20
        jb .next
        xor bx, bx
.next:  loop .fill
        mov ax, 250Fh
        mov dx, handler
        int 21h
        in al, 21h
        and al, 7Fh
        out 21h, al
        mov al, 0D1h                        ; speaker on
        call dsp
        mov al, 40h
        call dsp
        mov al, 165                         ; 1,000,000 / (256 - 165): 10,989 a second
        call dsp
.block: call start
        mov ax, [count]
.wait:  cmp ax, [count]
        je .wait
        cmp word [count], 3
        jb .block
        in al, 21h
        or al, 80h
        out 21h, al
        mov al, [count]
        mov ah, 4Ch
        int 21h

start:  ; DMA 1 over the buffer: single, read, no auto-initialise
        mov al, 05h
        out 0Ah, al
        mov al, 49h
        out 0Bh, al
        out 0Ch, al
        mov ax, cs
        mov dx, ax
        shl ax, 4
        shr dx, 12
        add ax, buffer
        adc dx, 0
        out 02h, al
        mov al, ah
        out 02h, al
        mov al, dl
        out 83h, al
        mov ax, BYTES - 1
        out 03h, al
        mov al, ah
        out 03h, al
        mov al, 01h
        out 0Ah, al
        mov al, 14h
        call dsp
        mov ax, BYTES - 1
        call dsp
        mov al, ah
        call dsp
        ret

dsp:    push ax
        push dx
        mov dx, BASE + 0Ch
        mov ah, al
.busy:  in al, dx
        test al, 80h
        jnz .busy
        mov al, ah
        out dx, al
        pop dx
        pop ax
        ret

handler:
        push ax
        push dx
        mov dx, BASE + 0Eh                  ; the 8-bit interrupt's acknowledge
        in al, dx
        inc word [cs:count]
        mov al, 20h
        out 20h, al
        pop dx
        pop ax
        iret
count   dw 0
        align 16
buffer:
