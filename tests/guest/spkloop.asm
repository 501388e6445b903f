; Toggles the speaker as fast as it can, for ever: channel 2 at 1 kHz, then port 61h bits 0-1
; flipped in a tight loop.
        org 100h
        mov al, 0B6h
        out 43h, al
        mov ax, 1193
        out 42h, al
        mov al, ah
        out 42h, al
.loop:  in al, 61h
        xor al, 3
        out 61h, al
        jmp .loop
