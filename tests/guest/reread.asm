; Runs a routine in a buffer, reads other code over it from a file (INT 21h 3Fh) and calls it
; again: the second call must run what was read.
        org 100h
        mov si, first
        mov di, buffer
        mov cx, 8
        rep movsb
        call buffer             ; prints '1'
        mov ax, 3D00h
        mov dx, name
        int 21h
        mov bx, ax
        mov ah, 3Fh
        mov cx, 8
        mov dx, buffer
        int 21h
        call buffer             ; prints what the file's code prints
        mov ax, 4C00h
        int 21h
first:  mov dl, '1'
        mov ah, 02h
        int 21h
        ret
        nop
        nop
name    db 'CODE.BIN', 0
buffer: times 8 db 0
