; Parses file names into an FCB (INT 21h 29h): a drive, a name with '*' and an extension with
; '?', where SI stops; a drive there is not; an extension alone, keeping the name. Prints the
; FCB's drive, name and extension and what follows; the status has a bit for each check.
        org 100h
        xor bp, bp
        mov ax, 2901h                       ; skip a leading separator
        mov si, text1
        mov di, fcb
        int 21h
        cmp al, 1                           ; wildcards
        jne .second
        cmp byte [fcb], 3                   ; C:
        jne .second
        or bp, 1
.second:
        push si
        mov ax, 2900h
        mov si, text2
        mov di, fcb2
        int 21h
        cmp al, 0FFh
        jne .third
        or bp, 2
.third: mov ax, 2904h                       ; keep the name the FCB holds
        mov si, text3
        mov di, fcb3
        int 21h
        test al, al
        jnz .show
        cmp word [fcb3 + 1], 'KE'
        jne .show
        cmp word [fcb3 + 9], 'BA'
        jne .show
        or bp, 4
.show:  mov byte [fcb + 12], '|'
        mov dx, fcb + 1
        mov cx, 12
        mov bx, 1
        mov ah, 40h
        int 21h
        pop si
        mov dx, si
        mov cx, 5
        mov ah, 40h
        int 21h
        mov ax, bp
        mov ah, 4Ch
        int 21h
text1   db ', c:foo*.t?t rest', 0
text2   db 'q:a.b', 0
text3   db '.bak', 0
fcb     times 37 db 0
fcb2    times 37 db 0
fcb3    db 0, 'KEPT    ', '   '
        times 25 db 0
