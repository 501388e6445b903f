; 0Ch: the keyboard flushed, then 08h waits for a key; the key that ends the wait is the one
; read. Its status is the key.
        org 100h
        mov ax, 0C08h
        int 21h
        mov dl, al
        call putc
        mov ah, 4Ch
        int 21h

%include "print.inc"
