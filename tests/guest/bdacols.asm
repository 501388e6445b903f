; Writes nonsense into the video BIOS's data area (FFFFh columns, FFh rows, the cursor far off
; the screen), then clears the screen and scrolls through DOS's console as any program would;
; puts the data area back and says it is still here.
        org 100h
        mov ax, 40h
        mov es, ax
        mov word [es:4Ah], 0FFFFh       ; columns
        mov dx, clear
        mov ah, 09h
        int 21h
        mov byte [es:84h], 0FFh         ; rows - 1
        mov word [es:50h], 0FFFFh       ; page 0's cursor: column and row 255
        mov cx, 30
.feed:  mov dl, 10
        mov ah, 02h
        int 21h
        loop .feed
        mov ax, 0E41h                   ; and the teletype at that cursor
        int 10h
        mov ax, 0601h                   ; and a window scrolled past every edge
        mov bh, 07h
        mov cx, 0
        mov dx, 0FFFFh
        int 10h
        mov word [es:4Ah], 80
        mov byte [es:84h], 24
        mov dx, clear
        mov ah, 09h
        int 21h
        mov dx, ok
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
clear   db 27, '[2J$'
ok      db 'still here$'
