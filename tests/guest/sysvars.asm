; What DOS tells about itself, as an extender walks it: the list of lists with the first memory
; block and the NUL device, the InDOS flag where 34h and 5D06h both say it is, the spare vectors
; sharing one handler, and HELLO.COM loaded as an overlay (4B03h) without running. Exit 0 with
; every check passed; otherwise the number of the first that failed.
        org 100h
        mov ah, 52h
        int 21h
        mov al, 1
        mov ds, [es:bx-2]               ; the first memory block
        cmp byte [0], 'M'
        jne fail
        push cs
        pop ds
        mov al, 2
        cmp word [es:bx+22h+0Ah], 'NU'  ; the NUL device's name in the list
        jne fail
        mov ah, 34h
        int 21h
        mov al, 3
        cmp byte [es:bx], 0
        jne fail
        mov [indos], bx
        mov [indos+2], es
        push ds
        mov ax, 5D06h
        int 21h
        inc si                          ; the InDOS flag is the area's second byte
        mov bx, ds
        pop ds
        mov al, 4
        cmp si, [indos]
        jne fail
        cmp bx, [indos+2]
        jne fail
        mov ax, 35BDh                   ; spare vectors: one handler
        int 21h
        mov [indos], bx
        mov [indos+2], es
        mov ax, 35BEh
        int 21h
        mov al, 5
        cmp bx, [indos]
        jne fail
        mov ax, es
        cmp ax, [indos+2]
        jne fail
        mov ah, 4Ah                     ; room for the overlay after the program
        mov bx, 1000h
        push cs
        pop es
        int 21h
        mov ax, cs
        add ax, 800h
        mov [block], ax
        mov [block+2], ax               ; the relocation factor (a .COM has none)
        mov bx, block
        mov dx, name
        mov ax, 4B03h
        int 21h
        mov al, 6
        jc fail
        mov es, [block]
        mov al, 7
        cmp word [es:0], 09B4h          ; HELLO.COM's first instruction: mov ah, 09h
        jne fail
        mov dx, ok
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
fail:   mov ah, 4Ch
        int 21h
indos   dd 0
block   dw 0, 0
name    db 'HELLO.COM', 0
ok      db 'lists, flags, vectors, overlay$'
