; A stream as a module player keeps one going: 16-bit signed stereo at 44.1 kHz through the
; Sound Blaster 16, DMA 5 auto-initialised over a buffer of two halves, and each half refilled
; in the card's interrupt while the other plays. Never ends.
        org 100h
BASE    equ 220h
FRAMES  equ 2048                            ; in the buffer; a block is half of it
BUFSEG  equ 5000h
        mov dx, BASE + 6
        mov al, 1
        out dx, al
        xor al, al
        out dx, al
        mov dx, BASE + 0Eh
.rst:   in al, dx
        test al, 80h
        jz .rst
        mov ax, 250Fh
        mov dx, handler
        int 21h
        in al, 21h
        and al, 7Fh
        out 21h, al
        mov al, 05h
        out 0D4h, al
        mov al, 59h
        out 0D6h, al
        out 0D8h, al
        xor al, al
        out 0C4h, al
        mov al, 80h
        out 0C4h, al
        mov al, 05h
        out 8Bh, al
        mov ax, FRAMES * 2 - 1
        out 0C6h, al
        mov al, ah
        out 0C6h, al
        mov al, 01h
        out 0D4h, al
        mov si, 41h
        call dsp_si
        mov si, 0ACh
        call dsp_si
        mov si, 44h
        call dsp_si
        mov si, 0B6h
        call dsp_si
        mov si, 30h
        call dsp_si
        mov si, (FRAMES - 1) & 0FFh
        call dsp_si
        mov si, (FRAMES - 1) >> 8
        call dsp_si
.idle:  hlt
        jmp .idle

dsp_si: mov dx, BASE + 0Ch
.busy:  in al, dx
        test al, 80h
        jnz .busy
        mov ax, si
        out dx, al
        ret

; Fills the half that has just played with the next stretch of a saw wave on both sides.
handler:
        push ax
        push cx
        push dx
        push di
        push es
        mov dx, BASE + 0Fh
        in al, dx
        mov ax, BUFSEG
        mov es, ax
        mov di, [cs:half]
        xor word [cs:half], FRAMES * 2      ; bytes in a half: FRAMES / 2 frames of 4 bytes
        mov cx, FRAMES / 2
        mov ax, [cs:phase]
.fill:  add ax, 300
        mov [es:di], ax
        mov [es:di + 2], ax
        add di, 4
        loop .fill
        mov [cs:phase], ax
        mov al, 20h
        out 20h, al
        pop es
        pop di
        pop dx
        pop cx
        pop ax
        iret
half    dw 0
phase   dw 0
