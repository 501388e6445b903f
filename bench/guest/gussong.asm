; A song on the GUS as a tracker's player plays one: all 32 voices active (the mixer at 19.3 kHz),
; each looping a sample of its own from the DRAM at its own pitch and pan, with a volume ramp
; looping up and down; timer 2 ticks every 20 ms and each tick moves every voice to a new pitch.
; Never ends.
        org 100h
GUS     equ 240h
SEL     equ GUS + 103h
DLO     equ GUS + 104h
DHI     equ GUS + 105h
        mov bl, 4Ch
        xor al, al
        call reg8
        mov al, 07h
        call reg8
        ; the DRAM: 32 samples of 256 bytes, each a saw at its own slope
        xor dx, dx
.fill:  mov al, dl
        mul dh
        call poke
        inc dx
        cmp dx, 32 * 256
        jb .fill
        mov bl, 0Eh
        mov al, 0C0h | 31
        call reg8
        xor cx, cx                          ; voice CL
.voice: mov dx, GUS + 102h
        mov al, cl
        out dx, al
        mov bl, 00h
        mov al, 03h
        call reg8
        mov ax, cx                          ; start, current: sample CL x 256
        shl ax, 8
        push ax
        shr ax, 7
        mov bl, 02h
        call reg16
        mov bl, 0Ah
        call reg16
        pop ax
        push ax
        shl ax, 9
        mov bl, 03h
        call reg16
        mov bl, 0Bh
        call reg16
        pop ax
        add ax, 255                         ; end
        push ax
        shr ax, 7
        mov bl, 04h
        call reg16
        pop ax
        shl ax, 9
        mov bl, 05h
        call reg16
        mov ax, cx
        shl ax, 5
        add ax, 512
        mov bl, 01h
        call reg16
        mov bl, 0Ch                         ; pan across
        mov al, cl
        shr al, 1
        call reg8
        mov bl, 07h                         ; the ramp between 40h and D0h, up and down
        mov al, 40h
        call reg8
        mov bl, 08h
        mov al, 0D0h
        call reg8
        mov bl, 06h
        mov al, 40h | 3
        call reg8
        mov bl, 09h
        mov ax, 8000h
        call reg16
        mov bl, 0Dh
        mov al, 18h                         ; looping, bidirectional
        call reg8
        mov bl, 00h
        mov al, 08h                         ; looping
        call reg8
        inc cx
        cmp cx, 32
        jb .voice
        ; timer 2 every 62 x 320 us, its interrupt (IRQ 5) moving the voices on
        mov ax, 250Dh
        mov dx, handler
        int 21h
        in al, 21h
        and al, 0DFh
        out 21h, al
        mov bl, 47h
        mov al, 256 - 62
        call reg8
        mov bl, 45h
        mov al, 08h
        call reg8
        mov dx, GUS + 8
        mov al, 04h
        out dx, al
        inc dx
        mov al, 02h
        out dx, al
.idle:  hlt
        jmp .idle

reg8:   push dx
        push ax
        mov dx, SEL
        mov al, bl
        out dx, al
        pop ax
        mov dx, DHI
        out dx, al
        pop dx
        ret

reg16:  push dx
        push ax
        mov dx, SEL
        mov al, bl
        out dx, al
        pop ax
        mov dx, DLO
        out dx, ax
        pop dx
        ret

poke:   push ax
        push bx
        mov bl, 43h
        mov ax, dx
        call reg16
        mov bl, 44h
        xor al, al
        call reg8
        pop bx
        pop ax
        push dx
        mov dx, GUS + 107h
        out dx, al
        pop dx
        ret

handler:
        push ax
        push bx
        push cx
        push dx
        mov bl, 45h                         ; answered, and on again
        xor al, al
        call reg8
        mov al, 08h
        call reg8
        inc word [cs:row]
        xor cx, cx
.next:  mov dx, GUS + 102h
        mov al, cl
        out dx, al
        mov ax, [cs:row]
        add ax, cx
        and ax, 15
        shl ax, 6
        add ax, 512
        mov bl, 01h
        call reg16
        inc cx
        cmp cx, 32
        jb .next
        mov al, 20h
        out 20h, al
        pop dx
        pop cx
        pop bx
        pop ax
        iret
row     dw 0
