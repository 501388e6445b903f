; Files through FCBs: a missing file; one created, written a record, closed; opened again (its
; size), read twice (the record, then the end), its size in records, closed, deleted, gone.
; Prints each call's AL.
        org 100h
        mov ah, 1Ah
        mov dx, record
        int 21h
        mov ah, 0Fh                     ; not there
        mov dx, fcb
        int 21h
        call al16
        mov ah, 16h
        mov dx, fcb
        int 21h
        call al16
        mov ah, 15h
        int 21h
        call al16
        mov ah, 10h
        int 21h
        call al16
        mov byte [record], 0
        mov ah, 0Fh
        int 21h
        call al16
        mov ax, [fcb + 10h]             ; the size DOS filled in
        call hex16s
        mov ah, 14h
        int 21h
        call al16
        mov ah, 14h
        int 21h
        call al16
        mov ah, 23h
        int 21h
        call al16
        mov ax, [fcb + 21h]
        call hex16s
        mov ah, 10h
        int 21h
        mov ah, 13h
        int 21h
        call al16
        mov ah, 0Fh
        int 21h
        call al16
        mov dl, [record]
        call putc
        mov ax, 4C00h
        int 21h

; AL as four hex digits, then a blank.
al16:   xor ah, ah
        call hex16s
        ret

%include "print.inc"

fcb     db 0, 'FCB     DAT'
        times 25 db 0
record  db 'R'
        times 127 db '.'
