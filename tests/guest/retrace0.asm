; The retrace interrupt turned on with no handler of the program's own: after a few frames the
; exit status says whether the BIOS turned it off at the card (bit 0: CRTC 11h bit 5 set again)
; and ended it at the controller (bit 1: IRQ 2 not in service).
org 100h
        mov dx, 3D4h
        mov al, 11h
        out dx, al
        inc dx
        in al, dx
        and al, 0CFh
        or al, 10h
        out dx, al
        sti
        mov cx, 5
ticks:
        hlt
        loop ticks
        xor bl, bl
        mov dx, 3D4h
        mov al, 11h
        out dx, al
        inc dx
        in al, dx
        test al, 20h
        jz not_off
        or bl, 1
not_off:
        mov al, 0Bh                     ; read the in-service register
        out 20h, al
        in al, 20h
        test al, 04h
        jnz still_in_service
        or bl, 2
still_in_service:
        mov al, bl
        mov ah, 4Ch
        int 21h
