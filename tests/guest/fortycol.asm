; Forty columns: a teletype line that wraps, three 'Z's written by AH=09h across a row's end,
; then a key read by INT 16h whose scan code is the exit status.
org 100h
        mov ax, 0001h
        int 10h
        mov si, message
type:
        lodsb
        or al, al
        jz write
        mov ah, 0Eh
        xor bx, bx
        int 10h
        jmp type
write:
        mov ah, 02h
        xor bh, bh
        mov dx, 0526h           ; row 5, column 38
        int 10h
        mov ax, 095Ah
        mov bx, 0071h           ; blue on light grey
        mov cx, 3
        int 10h
        mov ah, 00h
        int 16h
        mov al, ah
        mov ah, 4Ch
        int 21h

message db 'forty columns: this line is longer than forty', 13, 10, 'next', 0
