; Types Ctrl+NumLock through the keyboard controller (command D2h puts a byte in its output
; buffer as if the keyboard had sent it): the BIOS holds the program until the next key. Ends
; with the number of timer ticks it was held.
        org 100h
        mov ax, 40h
        mov es, ax
        mov bx, [es:6Ch]
        mov al, 1Dh                     ; Ctrl down
        call send
        mov al, 45h                     ; NumLock down: the pause begins
        call send
        mov al, 0C5h
        call send
        mov al, 9Dh
        call send
        mov dx, bx                      ; two ticks for the bytes to arrive
        add dx, 2
.spin:  cmp [es:6Ch], dx
        jb .spin
        mov ax, [es:6Ch]
        sub ax, bx
        mov ah, 4Ch
        int 21h
send:   push ax
.wait:  in al, 64h
        test al, 2
        jnz .wait
        mov al, 0D2h
        out 64h, al
        pop ax
        out 60h, al
        ret
