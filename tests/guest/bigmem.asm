; The BIOS's extended-memory services: the sizes of 88h and E801h, a block move of 87h to 2 MB
; and back compared byte for byte, the A20 gate through 2400h-2403h seen by the wrap at 1 MB,
; and the model byte of the C0h table. Prints the registers as hex words; status 0.
        org 100h
        mov ah, 88h
        int 15h
        call hex16s
        mov ax, 0E801h
        int 15h
        call hex16s
        mov ax, bx
        call hex16s
        mov ax, cx
        call hex16s
        mov ax, dx
        call hex16s
        ; 256 bytes of a pattern out to 2 MB, then back into a zeroed buffer
        mov cx, 256
        xor bx, bx
.fill:  mov [outbuf+bx], bl
        xor byte [outbuf+bx], 5Ah
        mov byte [backbuf+bx], 0
        inc bx
        loop .fill
        xor eax, eax
        mov ax, cs
        shl eax, 4
        add eax, outbuf
        call source
        mov eax, 200000h
        call destination
        mov cx, 128
        call move
        jc .failed
        mov eax, 200000h
        call source
        xor eax, eax
        mov ax, cs
        shl eax, 4
        add eax, backbuf
        call destination
        mov cx, 128
        call move
        jc .failed
        mov si, outbuf
        mov di, backbuf
        mov cx, 256
        repe cmpsb
        mov dx, differ
        jne .said
        mov dx, same
.said:  call say
        ; gate closed: FFFF:0510 is 0000:0500
        push ds
        mov ax, 2400h
        int 15h
        mov ax, 0FFFFh
        mov es, ax
        xor ax, ax
        mov ds, ax
        mov byte [es:0510h], 0AAh
        mov al, [0500h]
        mov byte [0500h], 0
        mov ah, 0
        pop ds
        call hex16s
        ; gate open: it is memory of its own
        mov ax, 2401h
        int 15h
        push ds
        xor ax, ax
        mov ds, ax
        mov byte [es:0510h], 55h
        mov al, [0500h]
        mov ah, 0
        pop ds
        call hex16s
        mov ax, 2402h
        int 15h
        call hex16s
        mov ax, 2400h
        int 15h
        mov ax, 2402h
        int 15h
        call hex16s
        mov ax, 2403h
        int 15h
        mov ax, bx
        call hex16s
        mov ah, 0C0h
        int 15h
        mov al, [es:bx+2]
        mov ah, [es:bx]
        call hex16s
        ; a move of more than 32 K words fails with AH=02h
        push cs
        pop es
        mov si, gdt
        mov cx, 8001h
        mov ah, 87h
        int 15h
        mov al, 0
        adc al, 0
        call hex16s
        mov ax, 4C00h
        int 21h
.failed:
        call hex16s
        mov ax, 4C01h
        int 21h

; EAX into the base of the source or destination descriptor.
source: mov di, gdt + 10h
        jmp base
destination:
        mov di, gdt + 18h
base:   mov [di+2], ax
        shr eax, 16
        mov [di+4], al
        mov [di+7], ah
        ret
move:   push cs
        pop es
        mov si, gdt
        mov ah, 87h
        int 15h
        ret

%include "print.inc"

same    db 'same $'
differ  db 'differ $'
gdt     times 16 db 0
        dw 0FFFFh, 0            ; source: 64 KB, data read/write
        db 0, 93h, 0, 0
        dw 0FFFFh, 0            ; destination
        db 0, 93h, 0, 0
        times 16 db 0
outbuf     times 256 db 0
backbuf    times 256 db 0
