; Find first / next and rename through FCBs: counts of what three searches find (files, then an
; extended FCB's folders, then its hidden files), the one file a fourth finds with its drive and
; size, a rename of *.TXT to *.OLD and one that matches nothing.
        org 100h
        mov ah, 1Ah
        mov dx, dta
        int 21h
        mov dx, txt
        call count
        mov dx, xdirs
        call count
        mov dx, xhidden
        call count
        mov ah, 11h                     ; C???????DAT: its name, drive and size
        mov dx, cdat
        int 21h
        mov si, dta + 1
        call name
        xor ah, ah
        mov al, [dta]
        call hex16s
        mov ax, [dta + 1Dh]
        call hex16s
        mov ah, 17h                     ; ????????TXT to ????????OLD
        mov dx, rename
        int 21h
        xor ah, ah
        call hex16s
        mov ah, 17h                     ; nothing matches
        mov dx, nothing
        int 21h
        xor ah, ah
        call hex16s
        mov ax, 4C00h
        int 21h

; How many entries the FCB at DX finds, in hex.
count:  xor cx, cx
        mov ah, 11h
.more:  int 21h
        test al, al
        jnz .done
        inc cx
        mov ah, 12h
        jmp .more
.done:  mov ax, cx
        call hex16s
        ret

; The 11-character name at SI as NAME.EXT, then a blank.
name:   mov cx, 8
.base:  lodsb
        call nonblank
        loop .base
        cmp byte [si], ' '
        je .ext
        mov dl, '.'
        call putc
.ext:   mov cx, 3
.e:     lodsb
        call nonblank
        loop .e
        mov dl, ' '
        call putc
        ret
nonblank:
        cmp al, ' '
        je .skip
        mov dl, al
        call putc
.skip:  ret

%include "print.inc"

txt     db 0, '????????TXT'
        times 25 db 0
xdirs   db 0FFh, 0, 0, 0, 0, 0, 10h, 0, '???????????'
        times 25 db 0
xhidden db 0FFh, 0, 0, 0, 0, 0, 02h, 0, '????????TXT'
        times 25 db 0
cdat    db 0, 'C???????DAT'
        times 25 db 0
rename  db 0, '????????TXT', 0, 0, 0, 0, 0, '????????OLD'
        times 20 db 0
nothing db 0, 'NONE????XYZ', 0, 0, 0, 0, 0, 'SOME    XYZ'
        times 20 db 0
dta     times 64 db 0
