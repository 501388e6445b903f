; Asks DOS what handles 0-4 are (INT 21h 4400h) and writes the five device words in hex on
; standard error, which stays on the screen: a program sees whether its output goes to a file.
        org 100h
        xor bx, bx
.next:  mov ax, 4400h
        int 21h
        jc bad
        mov di, word_
        mov cx, 4
.digit: rol dx, 4
        mov al, dl
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .put
        add al, 7
.put:   mov [di], al
        inc di
        loop .digit
        push bx
        mov ah, 40h
        mov bx, 2
        mov cx, 5
        mov dx, word_
        int 21h
        pop bx
        inc bx
        cmp bx, 5
        jb .next
        mov ax, 4C00h
        int 21h
bad:    mov ax, 4C01h
        int 21h
word_   db '0000 '
