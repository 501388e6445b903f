; The keyboard's interrupt in protected mode: the controller at 20h with the timer and the
; keyboard unmasked, the keyboard's handler at 21h reading each code from port 60h and ending the
; interrupt, HLT until six codes came (or two seconds of ticks went by). Prints the codes; the
; status is their number.
        org 100h
%include "pm.inc"
        cli
        PM_SETUP 1
        in al, 21h
        mov [mask], al
        mov bl, 20h
        call pic_base
        mov al, 0FCh            ; the timer and the keyboard
        out 21h, al
        PM_ENTER keys, 1
[bits 32]
keys:   sti
.wait:  hlt
        cmp dword [count], 6
        jae .done
        cmp dword [ticks], 36   ; two seconds: no more are coming
        jb .wait
.done:  cli
        PM_LEAVE back

[bits 32]
timer:  push eax
        inc dword [ticks]
        mov al, 20h
        out 20h, al
        pop eax
        iretd
kbd:    push eax
        push ebx
        in al, 60h
        mov ebx, [count]
        cmp ebx, 16
        jae .full
        mov [codes + ebx], al
        inc dword [count]
.full:  mov al, 20h
        out 20h, al
        pop ebx
        pop eax
        iretd
[bits 16]

back:   mov bl, 08h
        call pic_base
        mov al, [mask]
        out 21h, al
        sti
        mov si, codes
        mov cx, [count]
.show:  jcxz .end
        lodsb
        xor ah, ah
        call hex16s
        dec cx
        jmp .show
.end:   mov al, [count]
        mov ah, 4Ch
        int 21h
%include "pic.inc"

%include "print.inc"
mask    db 0
        align 4
ticks   dd 0
count   dd 0
codes   times 16 db 0
        align 8
idt     times 20h dq 0
        GATE timer, 8Eh
        GATE kbd, 8Eh
        times 256 - 22h dq 0
        PM_TABLES
