; Sixty numbered lines through 09h, 02h and a write to handle 1, to be held by Ctrl+S.
        org 100h
        mov cx, 1
.line:  mov dx, text
        mov ah, 09h
        int 21h
        mov ax, cx
        mov bl, 10
        div bl
        push ax
        mov dl, al
        add dl, '0'
        mov ah, 02h
        int 21h
        pop ax
        mov dl, ah
        add dl, '0'
        mov ah, 02h
        int 21h
        push cx
        mov ah, 40h
        mov bx, 1
        mov cx, 2
        mov dx, crlf
        int 21h
        pop cx
        inc cx
        cmp cx, 60
        jbe .line
        mov ax, 4C00h
        int 21h

text    db 'line $'
crlf    db 13, 10
