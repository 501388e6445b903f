; Checks the registers as DOS leaves them at the first instruction of a .COM, then returns with
; RET (through the zero word on the stack to INT 20h in the PSP). Each register that is not as
; expected prints its letter pair.
        org 100h
        cmp ax, 0
        je .ax
        mov dx, bad_ax
        call say
.ax:    cmp bx, 0
        je .bx
        mov dx, bad_bx
        call say
.bx:    cmp cx, 00FFh
        je .cx
        mov dx, bad_cx
        call say
.cx:    mov ax, cs
        cmp dx, ax
        je .dx
        mov dx, bad_dx
        call say
.dx:    cmp si, 0100h
        je .si
        mov dx, bad_si
        call say
.si:    cmp di, sp
        je .di
        mov dx, bad_di
        call say
.di:    cmp sp, 0FFFEh
        je .sp
        mov dx, bad_sp
        call say
.sp:
        cmp word [0], 20CDh
        je .psp
        mov dx, bad_psp
        call say
.psp:   mov dx, done
        call say
        ret
say:    mov ah, 09h
        int 21h
        ret
bad_ax  db 'AX $'
bad_bx  db 'BX $'
bad_cx  db 'CX $'
bad_dx  db 'DX $'
bad_si  db 'SI $'
bad_di  db 'DI $'
bad_sp  db 'SP $'
bad_psp db 'PSP $'
done    db 'checked', '$'
