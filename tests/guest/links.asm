; Names that are links: one to a file outside the folder (open, create over, run), one to a
; file inside it (read). Prints each call's result and what it read.
        org 100h
        mov ax, 3D02h
        mov dx, outside
        int 21h
        call result
        mov ax, 3D00h
        mov dx, inside
        int 21h
        call result
        jc .run
        mov bx, ax
        mov ah, 3Fh
        mov cx, 4
        mov dx, seen
        int 21h
        mov dx, seen
        call say
        mov ah, 3Eh
        int 21h
.run:   mov [block + 4], cs
        push cs
        pop es
        mov bx, block
        mov dx, program
        mov ax, 4B00h
        int 21h
        call result
        mov ah, 3Ch                     ; the link itself is replaced, never followed
        xor cx, cx
        mov dx, outside
        int 21h
        call result
        mov bx, ax
        mov ah, 40h
        mov cx, 3
        mov dx, new
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h

%include "print.inc"

outside db 'LINKF.TXT', 0
inside  db 'INSIDE.TXT', 0
program db 'LINKE.COM', 0
new     db 'new'
seen    db '    $'
tail    db 0, 13
block   dw 0, tail, 0, 0, 0, 0, 0
