; DOS's protections: the attributes of a read-only file, opening it for writing, deleting it and
; a folder; two handles on one file (a write through one read through the other, then written
; over); a write through a handle opened for reading; a write of no bytes cutting the file; EXEC
; of the folder.
        org 100h
        mov ax, 4300h
        mov dx, rdonly
        int 21h
        mov ax, cx
        call hex16s
        mov ax, 3D01h
        mov dx, rdonly
        int 21h
        call result
        mov ah, 41h
        mov dx, rdonly
        int 21h
        call result
        mov ah, 41h
        mov dx, subdir
        int 21h
        call result
        mov ax, 3D02h                   ; two handles on VICTIM.TXT
        mov dx, victim
        int 21h
        mov [h1], ax
        mov ax, 3D02h
        int 21h
        mov [h2], ax
        mov ah, 40h
        mov bx, [h1]
        mov cx, 3
        mov dx, xyz
        int 21h
        mov ah, 3Fh
        mov bx, [h2]
        mov cx, 3
        mov dx, seen
        int 21h
        mov dx, seen
        call say
        mov ax, 4200h
        xor cx, cx
        xor dx, dx
        int 21h
        mov ah, 40h
        mov cx, 6
        mov dx, q6
        int 21h
        mov ah, 3Eh
        int 21h
        mov ah, 3Eh
        mov bx, [h1]
        int 21h
        mov ax, 3D00h                   ; a write through a handle opened for reading
        mov dx, victim
        int 21h
        mov bx, ax
        mov ah, 40h
        mov cx, 3
        mov dx, xyz
        int 21h
        call result
        mov ah, 3Eh
        int 21h
        mov ax, 3D02h                   ; a write of nothing at 2 cuts the file there
        mov dx, victim
        int 21h
        mov bx, ax
        mov ax, 4200h
        xor cx, cx
        mov dx, 2
        int 21h
        mov ah, 40h
        xor cx, cx
        int 21h
        call result
        mov ah, 3Eh
        int 21h
        mov [block + 4], cs             ; a folder is not a program
        push cs
        pop es
        mov bx, block
        mov dx, subdir
        mov ax, 4B00h
        int 21h
        call result
        mov ax, 4C00h
        int 21h

%include "print.inc"

tail    db 0, 13
block   dw 0, tail, 0, 0, 0, 0, 0

rdonly  db 'RDONLY.TXT', 0
subdir  db 'SUBDIR', 0
victim  db 'VICTIM.TXT', 0
xyz     db 'XYZ'
q6      db 'QQQQQQ'
seen    db '    $'
h1      dw 0
h2      dw 0
