; Writes its command tail (PSP:80h) and the program path after the environment, then ends with
; the tail's length as status.
        org 100h
        mov si, 81h
        xor ch, ch
        mov cl, [80h]
        mov bx, cx
.next:  jcxz .path
        mov dl, [si]
        mov ah, 02h
        int 21h
        inc si
        dec cx
        jmp .next
.path:  mov dl, '|'
        mov ah, 02h
        int 21h
        mov es, [2Ch]
        xor di, di
.skip:  cmp byte [es:di], 0          ; to the double NUL at the end of the strings
        je .end
.str:   inc di
        cmp byte [es:di], 0
        jne .str
        inc di
        jmp .skip
.end:   add di, 3                    ; the NUL, the count word
.out:   mov dl, [es:di]
        or dl, dl
        jz .quit
        mov ah, 02h
        int 21h
        inc di
        jmp .out
.quit:  mov ax, bx
        mov ah, 4Ch
        int 21h
