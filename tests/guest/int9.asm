; Hooks the keyboard interrupt (INT 9): its handler reads each scan code from port 60h and
; chains to the BIOS's, which buffers the key. After three make codes the vector goes back; the
; program prints the codes it saw and the characters the BIOS buffered.
        org 100h
        mov ax, 3509h
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov ax, 2509h
        mov dx, handler
        int 21h
.wait:  hlt
        cmp byte [seen], 3
        jb .wait
        push ds
        lds dx, [old]
        mov ax, 2509h
        int 21h
        pop ds
        mov si, codes
        mov cx, 3
.code:  lodsb
        call hex
        mov dl, ' '
        mov ah, 02h
        int 21h
        loop .code
.keys:  mov ah, 01h
        int 16h
        jz .end
        mov ah, 00h
        int 16h
        mov dl, al
        mov ah, 02h
        int 21h
        jmp .keys
.end:   mov ax, 4C00h
        int 21h
hex:    push ax
        shr al, 4
        call digit
        pop ax
        and al, 0Fh
digit:  add al, '0'
        cmp al, '9'
        jbe .p
        add al, 7
.p:     mov dl, al
        mov ah, 02h
        int 21h
        ret
handler:
        push ax
        push bx
        in al, 60h
        test al, 80h
        jnz .chain
        xor bx, bx
        mov bl, [cs:seen]
        cmp bl, 3
        jae .chain
        mov [cs:codes + bx], al
        inc byte [cs:seen]
.chain: pop bx
        pop ax
        jmp far [cs:old]
seen    db 0
codes   db 0, 0, 0
old     dd 0
