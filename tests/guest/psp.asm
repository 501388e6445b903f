; 51h and 62h give the running program's PSP (a .COM's is its CS); 50h changes what they give.
        org 100h
        mov ah, 51h
        int 21h
        call same
        mov ah, 62h
        int 21h
        call same
        mov ah, 50h
        mov bx, 1234h
        int 21h
        mov ah, 62h
        int 21h
        mov ax, bx
        call hex16s
        mov ah, 50h
        mov bx, cs
        int 21h
        mov ax, 4C00h
        int 21h

; "psp " when BX is CS.
same:   mov ax, cs
        cmp ax, bx
        jne .not
        mov dx, yes
        call say
        ret
.not:   mov dx, no
        call say
        ret

%include "print.inc"

yes     db 'psp $'
no      db 'other $'
