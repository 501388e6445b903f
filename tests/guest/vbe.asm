; The VESA BIOS from a real-mode program: controller and mode information, mode 101h set
; without the linear frame buffer, the 64 KB window moved by AX=4F05h and by the far call the
; mode information gives, the palette set and read back in its own format, scan line length,
; display start and DAC width read, a DAC switched to 8 bits, and calls that must fail. Each
; call's registers go to VBE.OUT (a word each, in the order below), then the controller block,
; mode 101h's block and the palette read back.
org 100h
        mov di, results
        mov dword [ctrl], 'VBE2'
        mov ax, 4F00h
        push ds
        pop es
        mov di, ctrl
        int 10h
        mov [results], ax                       ; 0: 4F00h
        mov ax, 4F01h
        mov cx, 101h
        mov di, info101
        int 10h
        mov [results + 2], ax                   ; 1: 4F01h 101h
        mov ax, 4F01h
        mov cx, 118h
        mov di, info118
        int 10h
        mov [results + 4], ax                   ; 2: 4F01h 118h (1024x768 true colour: 3 MB)
        mov al, [info118]
        mov ah, 0
        mov [results + 6], ax                   ; 3: its attributes, low byte
        mov ax, 4F02h
        mov bx, 101h
        int 10h
        mov [results + 8], ax                   ; 4: 4F02h 101h
        mov ax, 4F03h
        int 10h
        mov [results + 10], ax                  ; 5
        mov [results + 12], bx                  ; 6: the mode

        ; Five windows of 64 KB cover 640x480: window n in colour n + 1; the odd ones moved by
        ; the far call, the even ones by INT 10h.
        mov eax, [info101 + 0Ch]
        mov [window_function], eax
        xor dx, dx
fill:
        xor bx, bx
        test dl, 1
        jnz far_call
        mov ax, 4F05h
        int 10h
        jmp filled_window
far_call:
        call far [window_function]
filled_window:
        push dx
        mov ax, 0A000h
        mov es, ax
        xor di, di
        mov al, dl
        inc al
        mov ah, al
        mov cx, 8000h
        rep stosw
        pop dx
        inc dx
        cmp dx, 5
        jb fill
        mov ax, 4F05h
        mov bx, 0100h
        int 10h
        mov [results + 14], ax                  ; 7: 4F05h get
        mov [results + 16], dx                  ; 8: the window (4)

        push ds
        pop es
        mov ax, 4F09h
        xor bl, bl
        mov cx, 5
        mov dx, 1
        mov di, palette
        int 10h
        mov [results + 18], ax                  ; 9: 4F09h set
        mov ax, 4F09h
        mov bl, 1
        mov cx, 5
        mov dx, 1
        mov di, palette_back
        int 10h
        mov [results + 20], ax                  ; 10: 4F09h get

        mov ax, 4F06h
        mov bl, 1
        int 10h
        mov [results + 22], ax                  ; 11: 4F06h get
        mov [results + 24], bx                  ; 12: bytes a line
        mov [results + 26], cx                  ; 13: pixels a line
        mov [results + 28], dx                  ; 14: lines
        mov ax, 4F07h
        mov bl, 1
        int 10h
        mov [results + 30], ax                  ; 15: 4F07h get
        mov [results + 32], cx                  ; 16
        mov [results + 34], dx                  ; 17
        mov ax, 4F08h
        mov bl, 1
        int 10h
        mov [results + 36], ax                  ; 18: 4F08h get
        mov [results + 38], bx                  ; 19: BH the width (6)

        mov ax, 4F02h
        mov bx, 1FFh
        int 10h
        mov [results + 40], ax                  ; 20: no such mode
        mov ax, 4F05h
        xor bx, bx
        mov dx, 32
        int 10h
        mov [results + 42], ax                  ; 21: a window past 2 MB
        mov ax, 4F09h
        xor bl, bl
        mov cx, 2
        mov dx, 255
        mov di, palette
        int 10h
        mov [results + 44], ax                  ; 22: entries past 255

        mov ax, 4F08h                           ; 8-bit DAC: entry 5 in full 8-bit levels
        xor bl, bl
        mov bh, 8
        int 10h
        mov [results + 46], ax                  ; 23
        mov [results + 48], bx                  ; 24: BH 8
        mov ax, 4F09h
        xor bl, bl
        mov cx, 1
        mov dx, 5
        mov di, palette8
        int 10h

        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc failed
        mov bx, ax
        mov ah, 40h
        mov cx, end_of_report - results
        mov dx, results
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
failed:
        mov ax, 4C01h
        int 21h

name    db 'VBE.OUT', 0
; blue, green, red, alignment
palette db 63, 0, 0, 0,  0, 63, 0, 0,  0, 0, 63, 0,  10, 20, 30, 0,  1, 2, 3, 0
palette8 db 01h, 80h, 0FFh, 0
window_function dd 0
info118 times 256 db 0
results times 25 dw 0
ctrl    times 512 db 0
info101 times 256 db 0
palette_back times 20 db 0
end_of_report:
