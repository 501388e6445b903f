; A DOS program for the processor that copies standard input to standard output in capitals (INT
; 21h 3Fh and 40h on handles 0 and 1), then says "done" through AH=09h (standard output too) and
; "to the screen" on standard error, and ends with status 4.
        org 100h
next:   mov ah, 3Fh
        xor bx, bx
        mov cx, 1
        mov dx, byte_
        int 21h
        jc finish
        test ax, ax
        jz finish
        mov al, [byte_]
        cmp al, 'a'
        jb .put
        cmp al, 'z'
        ja .put
        sub al, 32
        mov [byte_], al
.put:   mov ah, 40h
        mov bx, 1
        mov cx, 1
        mov dx, byte_
        int 21h
        jmp next
finish: mov ah, 09h
        mov dx, done
        int 21h
        mov ah, 40h
        mov bx, 2
        mov cx, screen_end - screen
        mov dx, screen
        int 21h
        mov ax, 4C04h
        int 21h
done    db 'done', 13, 10, '$'
screen  db 'to the screen', 13, 10
screen_end:
byte_   db 0
