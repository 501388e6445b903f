; The card's vertical retrace interrupt as a DOS program takes it: INT 0Ah hooked (IRQ 2),
; CRTC 11h bit 5 cleared to enable it and bit 4 set to arm it; the handler counts, clears and
; re-arms it and ends it at the controller. After 70 interrupts in text mode (70 Hz) the BIOS
; ticks that passed are the exit status: a second is 18 of them.
org 100h
        mov ax, 350Ah
        int 21h
        mov [old_vector], bx
        mov [old_vector + 2], es
        mov ax, 250Ah
        mov dx, handler
        int 21h
        push ds
        xor ax, ax
        mov ds, ax
        mov si, [046Ch]
        pop ds
        mov [first_tick], si
        mov dx, 3D4h
        mov al, 11h
        out dx, al
        inc dx
        in al, dx
        and al, 0CFh
        or al, 10h
        out dx, al
        sti
wait_for_them:
        hlt
        cmp word [count], 70
        jb wait_for_them
        mov dx, 3D4h                    ; disabled again
        mov al, 11h
        out dx, al
        inc dx
        in al, dx
        or al, 20h
        out dx, al
        push ds
        lds dx, [old_vector]
        mov ax, 250Ah
        int 21h
        pop ds
        push ds
        xor ax, ax
        mov ds, ax
        mov ax, [046Ch]
        pop ds
        sub ax, [first_tick]
        mov ah, 4Ch
        int 21h

handler:
        push ax
        push dx
        inc word [cs:count]
        mov dx, 3D4h
        mov al, 11h
        out dx, al
        inc dx
        in al, dx
        and al, 0EFh                    ; clear
        out dx, al
        or al, 10h                      ; and arm again
        out dx, al
        mov al, 20h
        out 20h, al
        pop dx
        pop ax
        iret

count   dw 0
first_tick dw 0
old_vector dd 0
