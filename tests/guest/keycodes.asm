; Hooks the keyboard interrupt and notes each byte it reads from port 60h before passing it on to
; the BIOS. After about a second it prints the bytes in hex, then the BIOS key words the BIOS
; buffered, and ends with the number of bytes as its status.
        org 100h
        mov ax, 3509h
        int 21h
        mov [old9], bx
        mov [old9 + 2], es
        mov dx, int9
        mov ax, 2509h
        int 21h
        push 40h
        pop es
        mov cx, 18
.tick:  mov bx, [es:6Ch]
.same:  cmp bx, [es:6Ch]
        je .same
        loop .tick
        push ds
        lds dx, [old9]
        mov ax, 2509h
        int 21h
        pop ds

        mov si, codes
        mov cx, [count]
        jcxz .keys
.code:  lodsb
        call hex8
        call space
        loop .code
.keys:  mov dx, crlf
        mov ah, 09h
        int 21h
.next:  mov ah, 01h
        int 16h
        jz .done
        mov ah, 00h
        int 16h
        push ax
        mov al, ah
        call hex8
        pop ax
        call hex8
        call space
        jmp .next
.done:  mov al, [count]
        mov ah, 4Ch
        int 21h

int9:   push ax
        push bx
        in al, 60h
        mov bx, [cs:count]
        cmp bx, 32
        jae .full
        mov [cs:codes + bx], al
        inc word [cs:count]
.full:  pop bx
        pop ax
        jmp far [cs:old9]

hex8:   push ax
        shr al, 4
        call hex4
        pop ax
hex4:   push ax
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .digit
        add al, 'A' - '0' - 10
.digit: mov dl, al
        mov ah, 02h
        int 21h
        pop ax
        ret
space:  mov dl, ' '
        mov ah, 02h
        int 21h
        ret

crlf    db 13, 10, '$'
old9    dd 0
count   dw 0
codes   times 32 db 0
