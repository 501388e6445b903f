; A mode 13h effect as the VGA list's programs are: bands of colour that move one step at each
; vertical retrace and a palette ramp set through the DAC's ports, for ever (the run is stopped).
; What the screen shows depends only on how many retraces have gone by.
        db 'MZ'
        dw file_size % 512
        dw (file_size + 511) / 512
        dw 0                                ; relocations
        dw (module - $$) / 16               ; header paragraphs
        dw 10h                              ; minimum allocation: the stack
        dw 0FFFFh
        dw (stack_para - module) / 16       ; SS
        dw 100h                             ; SP
        dw 0
        dw 0                                ; IP
        dw 0                                ; CS
        dw 0
        dw 0
        align 16, db 0
module:
        mov ax, 0013h
        int 10h
        mov dx, 3C8h                        ; entries 0-63: a ramp of red into yellow
        xor al, al
        out dx, al
        inc dx
        xor cx, cx
ramp:   mov al, cl
        out dx, al
        shr al, 1
        out dx, al
        xor al, al
        out dx, al
        inc cx
        cmp cx, 64
        jb ramp
        mov ax, 0A000h
        mov es, ax
        xor bp, bp                          ; the frame
frame:  xor di, di
        xor dx, dx                          ; the row
row:    mov cx, 320
        mov bx, dx
        add bx, bp
pixel:  mov ax, cx
        add ax, bx
        shr ax, 2
        and al, 63
        stosb
        loop pixel
        inc dx
        cmp dx, 200
        jb row
        mov dx, 3DAh                        ; to the end of the retrace, then to the next one
wait_end:
        in al, dx
        test al, 8
        jnz wait_end
wait_start:
        in al, dx
        test al, 8
        jz wait_start
        inc bp
        jmp frame
        align 16, db 0
stack_para:
file_size equ $ - $$
