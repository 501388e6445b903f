; Block copies as the demos move a frame: 2,000 x `rep movsd` of 64 KB from one segment of
; conventional memory to another (128,000 KB in all), then the end.
        org 100h
        mov ax, cs
        add ax, 1000h
        mov ds, ax            ; from CS+64 KB
        add ax, 1000h
        mov es, ax            ; to CS+128 KB
        cld
        mov bx, 2000
copy:   xor si, si
        xor di, di
        mov ecx, 16384
        rep movsd
        dec bx
        jnz copy
        push cs
        pop ds
        int 20h
