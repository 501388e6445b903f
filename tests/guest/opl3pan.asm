; The OPL3's stereo: one tone on the left (first bank, through the AdLib's ports 388h/389h), then
; on the right (second bank, through the Sound Blaster's 222h/223h), then on both sides (first
; bank again, through 228h/229h), each for five BIOS ticks with five silent ticks after it.
; Exits with the status register's unused bits, which an OPL3 reads as 0.
        org 100h
        mov dx, 388h
        in al, dx
        and al, 06h
        mov [idle], al
        mov bx, 38Ah                        ; 105h: OPL3 mode on
        mov ax, 0501h
        call reg
        mov bx, 388h
        xor si, si                          ; first bank
        mov cl, 10h                         ; C0h: the left output
        call tone
        mov bx, 220h
        mov si, 100h
        mov cl, 20h                         ; the right
        call tone
        mov bx, 228h
        xor si, si
        mov cl, 30h                         ; both
        call tone
        mov al, [idle]
        mov ah, 4Ch
        int 21h

; One voice (channel 0 of the bank in SI: its operators 0 and 3) at BX's address port, panned by
; CL, sounding for five ticks and then released.
tone:   mov di, voice
.next:  mov ax, [di]
        test ax, ax
        jz .set
        call breg
        add di, 2
        jmp .next
.set:   mov ah, 0C0h
        mov al, cl
        or al, 01h                          ; additive: both operators heard
        call breg
        mov ax, 0A041h
        call breg
        mov ax, 0B032h                      ; key on, about 440 Hz
        call breg
        call ticks5
        mov ax, 0B012h                      ; key off
        call breg
        call ticks5
        ret

breg:   push ax                             ; register AH of the bank in SI := AL
        test si, si
        jz .low
        cmp bx, 388h
        jne .card
        push bx
        mov bx, 38Ah
        call reg
        pop bx
        pop ax
        ret
.card:  push bx
        add bx, 2                           ; the card's second bank is at its base + 2
        call reg
        pop bx
        pop ax
        ret
.low:   call reg
        pop ax
        ret

reg:    push ax                             ; AH to BX's address port, AL to the data port
        push dx
        mov dx, bx
        xchg al, ah
        out dx, al
        in al, dx
        in al, dx
        inc dx
        mov al, ah
        out dx, al
        in al, dx
        in al, dx
        pop dx
        pop ax
        ret

ticks5: push ax
        push es
        push 0040h
        pop es
        mov ax, [es:006Ch]
        add ax, 5
.wait:  cmp ax, [es:006Ch]
        jne .wait
        pop es
        pop ax
        ret

idle    db 0
voice   dw 2001h, 403Fh, 60F0h, 800Fh       ; operator 0: quiet (so the tone is operator 3's)
        dw 2321h, 4300h, 63F0h, 830Fh       ; operator 3: sustained, full level, quick release
        dw 0
