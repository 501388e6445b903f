; A DOS program of the pack's VGA list for the front ends' tests: an MZ file that shows a mode 13h
; picture (row y in colour 32 + y / 8, a white frame), waits for a key, goes back to text mode,
; prints a line and ends with status 0.
        org 0
header: db 'MZ'
        dw (end - header) % 512, (end - header + 511) / 512
        dw 0, 2, 0x10, 0xFFFF, 0, 0x100, 0, 0, 0, 0x1C, 0
        times 32 - ($ - header) db 0
code:   mov ax, 0013h
        int 10h
        mov ax, 0A000h
        mov es, ax
        xor di, di
        xor dx, dx
rows:   mov al, dl
        shr al, 3
        add al, 32
        mov cx, 320
        rep stosb
        inc dx
        cmp dx, 200
        jb rows
        xor di, di              ; the frame: top and bottom rows, left and right columns
        mov al, 15
        mov cx, 320
        rep stosb
        mov di, 199 * 320
        mov cx, 320
        rep stosb
        xor di, di
        mov cx, 200
sides:  mov [es:di], al
        mov [es:di + 319], al
        add di, 320
        loop sides
        xor ah, ah              ; a key
        int 16h
        mov ax, 0003h
        int 10h
        push cs
        pop ds
        mov dx, message - code
        mov ah, 9
        int 21h
        mov ax, 4C00h
        int 21h
message db 'GUEST PICTURE DONE', 13, 10, '$'
end:
