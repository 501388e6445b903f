; Plays a 16-bit signed stereo square wave (441 Hz on the left, silence on the right) at 44.1 kHz
; through the Sound Blaster 16: DMA 5 auto-initialised over a buffer of two halves, the DSP's
; B6h transfer in blocks of half the buffer, the card's interrupt (IRQ 7) counted and answered.
; After ten blocks it asks the DSP to end with the block under way (D9h). Prints the DMA count
; the controller reads back at the end, and exits with the number of interrupts.
        org 100h
BASE    equ 220h
FRAMES  equ 1000                            ; in the whole buffer (ten periods); a block is half of it
BUFSEG  equ 5000h                           ; linear 50000h: no 128 KB boundary inside
        cld
        ; reset the DSP and wait for its AAh
        mov dx, BASE + 6
        mov al, 1
        out dx, al
        xor al, al
        out dx, al
        mov dx, BASE + 0Eh
.rst:   in al, dx
        test al, 80h
        jz .rst
        mov dx, BASE + 0Ah
        in al, dx
        cmp al, 0AAh
        jne fail
        ; the buffer: left +/-4000h, 50 frames each way; right 0
        push es
        mov ax, BUFSEG
        mov es, ax
        xor di, di
        xor cx, cx
.fill:  mov ax, cx
        xor dx, dx
        mov bx, 100
        div bx
        mov ax, 4000h
        cmp dx, 50
        jb .pos
        neg ax
.pos:   stosw
        xor ax, ax
        stosw
        inc cx
        cmp cx, FRAMES
        jb .fill
        pop es
        ; IRQ 7 is INT 0Fh
        mov ax, 350Fh
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov ax, 250Fh
        mov dx, handler
        int 21h
        in al, 21h
        and al, 7Fh
        out 21h, al
        ; DMA 5: mask, mode (single, auto-init, read), address in words, page, count in words
        mov al, 05h
        out 0D4h, al
        mov al, 59h
        out 0D6h, al
        out 0D8h, al
        xor al, al                          ; word address (50000h >> 1) & FFFFh = 8000h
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
        ; the DSP: 44,100 a second, then B6h signed stereo, a block of FRAMES samples (half)
        mov al, 41h
        call dsp
        mov al, 0ACh
        call dsp
        mov al, 44h
        call dsp
        mov al, 0B6h
        call dsp
        mov al, 30h
        call dsp
        mov ax, FRAMES - 1
        call dsp
        mov al, ah
        call dsp
.wait:  cmp word [count], 10
        jb .wait
        mov al, 0D9h                        ; end with the block under way
        call dsp
.last:  cmp word [count], 11
        jb .last
        ; settle, then read the count back
        mov cx, 2
.idle:  hlt
        loop .idle
        out 0D8h, al
        in al, 0C6h
        mov ah, al
        in al, 0C6h
        xchg al, ah
        call hex4
        in al, 21h
        or al, 80h
        out 21h, al
        push ds
        lds dx, [old]
        mov ax, 250Fh
        int 21h
        pop ds
        mov al, [count]
        mov ah, 4Ch
        int 21h
fail:   mov ax, 4CFFh
        int 21h

dsp:    push ax                             ; AL to the DSP once it takes a byte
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

hex4:   mov cx, 4                           ; AX in hex through DOS
.digit: rol ax, 4
        push ax
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .out
        add al, 7
.out:   mov dl, al
        mov ah, 02h
        int 21h
        pop ax
        loop .digit
        ret

handler:
        push ax
        push dx
        mov dx, BASE + 0Fh                  ; the 16-bit interrupt's acknowledge
        in al, dx
        inc word [cs:count]
        mov al, 20h
        out 20h, al
        pop dx
        pop ax
        iret
count   dw 0
old     dd 0
