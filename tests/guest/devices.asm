; DOS's devices and handles: NUL takes a write and reads as its end, with its device word; a full
; handle table; a read into text memory, which shows, and one at FFFF:0310, which wraps to 0:0300
; as memory does with the A20 gate off.
        org 100h
        mov ax, 3D02h
        mov dx, nul
        int 21h
        jc fail
        mov bx, ax
        mov ah, 40h
        mov cx, 5
        mov dx, cells
        int 21h
        call hex16s
        mov ah, 3Fh
        mov cx, 5
        mov dx, buffer
        int 21h
        call hex16s
        mov ax, 4400h
        int 21h
        mov ax, dx
        call hex16s
.more:  mov ax, 3D00h                   ; NUL again and again, until the table is full
        mov dx, nul
        int 21h
        jnc .more
        call hex16s
        mov ah, 3Eh                     ; room for the file
        mov bx, 19
        int 21h
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc fail
        mov bx, ax
        mov ah, 40h
        mov cx, 6
        mov dx, cells
        int 21h
        mov ax, 4200h
        xor cx, cx
        xor dx, dx
        int 21h
        push ds
        mov ax, 0B800h
        mov ds, ax
        mov ah, 3Fh
        mov cx, 4
        mov dx, 160                     ; row 2, column 1
        int 21h
        mov ax, 0FFFFh
        mov ds, ax
        mov ah, 3Fh
        mov cx, 2
        mov dx, 0310h
        int 21h
        xor ax, ax
        mov ds, ax
        mov ax, [0300h]
        pop ds
        cmp ax, 'Hi'
        jne fail
        mov dx, wrapped
        call say
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4CFFh
        int 21h

%include "print.inc"

nul     db 'nul', 0
name    db 'CELLS.TXT', 0
cells   db 'H', 1Eh, 'i', 1Eh, 'Hi'
wrapped db 'wrapped$'
buffer  times 5 db 0
