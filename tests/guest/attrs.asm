; 56h moves a file into a folder; 43h AL=01h hides it there (a search for ordinary files no
; longer finds it) and clears its archive bit; the folder bit cannot be set; 56h renames the
; folder where it stands. Prints each call's result, the attributes and the count found.
        org 100h
        push cs
        pop es
        mov ah, 56h
        mov dx, top
        mov di, moved
        int 21h
        call result
        mov ax, 4301h
        mov cx, 02h
        mov dx, moved
        int 21h
        call result
        mov ax, 4300h
        int 21h
        mov ax, cx
        call hex16s
        mov ah, 1Ah
        mov dx, dta
        int 21h
        xor bx, bx
        mov ah, 4Eh
        xor cx, cx
        mov dx, files
.more:  int 21h
        jc .counted
        inc bx
        mov ah, 4Fh
        jmp .more
.counted:
        mov ax, bx
        call hex16s
        mov ax, 4301h
        mov cx, 10h
        mov dx, moved
        int 21h
        call result
        mov ah, 56h
        mov dx, subdir
        mov di, newdir
        int 21h
        call result
        mov ax, 4C00h
        int 21h

%include "print.inc"

top     db 'TOP.TXT', 0
moved   db 'SUB\TOP.TXT', 0
files   db 'SUB\*.*', 0
subdir  db 'SUB', 0
newdir  db 'NEW', 0
dta     times 43 db 0
