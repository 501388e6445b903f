; Reads the time-stamp counter at two tick edges and prints both readings and the cycles between.
        org 100h
        xor ax, ax
        mov es, ax
        mov bx, [es:46Ch]
edge1:  cmp [es:46Ch], bx
        je edge1
        rdtsc
        mov [first], eax
        mov [first+4], edx
        mov bx, [es:46Ch]
edge2:  cmp [es:46Ch], bx
        je edge2
        rdtsc
        mov [second], eax
        mov [second+4], edx
        mov eax, [first]
        call hex32
        mov eax, [second]
        call hex32
        sub eax, [first]
        call hex32
        mov ax, 4C00h
        int 21h
; EAX in hex and a blank.
hex32:  push eax
        mov cx, 8
.digit: rol eax, 4
        push eax
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .out
        add al, 7
.out:   mov dl, al
        mov ah, 02h
        int 21h
        pop eax
        loop .digit
        mov dl, ' '
        mov ah, 02h
        int 21h
        pop eax
        ret
first   dd 0, 0
second  dd 0, 0
