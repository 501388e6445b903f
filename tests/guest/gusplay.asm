; Finds the GUS as detection routines do (reset, then a byte written to its DRAM and read back),
; loads a square wave of 100 samples by poke and plays it looped on voice 0, hard left, while
; voice 1 runs once through 22,050 silent samples with its interrupt enabled (half a second at
; 44.1 kHz with 14 voices). The interrupt (IRQ 5) stops voice 0. Prints the voice interrupt
; source the handler read (8Fh) and exits with the voice it named.
        org 100h
GUS     equ 240h
SEL     equ GUS + 103h                      ; register select
DLO     equ GUS + 104h
DHI     equ GUS + 105h
        mov bl, 4Ch                         ; reset, then run with the output and interrupts on
        xor al, al
        call reg8
        mov cx, 100
.delay: in al, 80h
        loop .delay
        mov al, 07h
        call reg8
        xor dx, dx                          ; the DRAM test: AAh at 0, 55h at 1, 0 read back
        mov al, 0AAh
        call poke
        inc dx
        mov al, 55h
        call poke
        xor dx, dx
        call peek
        cmp al, 0AAh
        jne fail
        xor dx, dx                          ; the wave at 0: 50 at +40h, 50 at -40h
.fill:  mov al, 40h
        cmp dx, 50
        jb .hi
        mov al, 0C0h
.hi:    call poke
        inc dx
        cmp dx, 100
        jb .fill
        mov bl, 0Eh                         ; 14 active voices: 44.1 kHz
        mov al, 0CDh
        call reg8
        ; voice 0: looped over the wave, hard left, volume F00h
        xor al, al
        xor si, si                          ; start 0
        mov di, 100                         ; end 100
        xor cx, cx                          ; in the first 64K
        mov ah, 0                           ; pan
        mov bh, 08h                         ; loop
        call voice
        ; voice 1: once through 10000h..10000h + 22050, its interrupt enabled, hard right
        mov ax, 250Dh
        mov dx, handler
        int 21h
        in al, 21h
        and al, 0DFh
        out 21h, al
        mov al, 1
        xor si, si
        mov di, 22050
        mov cx, 1
        mov ah, 15
        mov bh, 20h                         ; interrupt at the end, no loop
        call voice
.wait:  cmp byte [source], 0
        je .wait
        push es                             ; three ticks more, to be heard silent
        push 0040h
        pop es
        mov cx, [es:006Ch]
        add cx, 3
.quiet: cmp cx, [es:006Ch]
        jne .quiet
        pop es
        in al, 21h
        or al, 20h
        out 21h, al
        mov al, [source]
        call hex2
        mov al, [source]
        and al, 1Fh
        mov ah, 4Ch
        int 21h
fail:   mov ax, 4CFFh
        int 21h

; Voice AL: samples SI..DI in the 64K bank CX, pan AH, control BH, step 1024, volume F00h.
voice:  push ax
        mov dx, GUS + 102h
        out dx, al
        mov bl, 00h
        mov al, 03h                         ; stopped while it is set up
        call reg8
        mov bl, 02h
        mov ax, si
        call address
        mov bl, 0Ah
        mov ax, si
        call address
        mov bl, 04h
        mov ax, di
        call address
        mov bl, 01h
        mov ax, 1024
        call reg16
        mov bl, 09h
        mov ax, 0F000h
        call reg16
        pop ax
        mov bl, 0Ch
        mov al, ah
        call reg8
        mov bl, 00h
        mov al, bh
        call reg8
        ret

; Registers BL (high part) and BL + 1 (low part) := the sample number CX:AX.
address:
        push ax
        push dx
        mov dx, cx
        shl dx, 9                           ; bits 19-16 of the sample go to bits 12-9
        push ax
        shr ax, 7
        or ax, dx
        call reg16
        pop ax
        shl ax, 9
        inc bl
        call reg16
        pop dx
        pop ax
        ret

reg8:   push dx                             ; register BL := AL
        push ax
        mov dx, SEL
        mov al, bl
        out dx, al
        pop ax
        mov dx, DHI
        out dx, al
        pop dx
        ret

reg16:  push dx                             ; register BL := AX
        push ax
        mov dx, SEL
        mov al, bl
        out dx, al
        pop ax
        mov dx, DLO
        out dx, ax
        pop dx
        ret

poke:   push ax                             ; DRAM DX := AL (in the first 64K)
        push bx
        mov bl, 43h
        mov ax, dx
        call reg16
        mov bl, 44h
        xor al, al
        call reg8
        pop bx
        pop ax
        push dx
        mov dx, GUS + 107h
        out dx, al
        pop dx
        ret

peek:   push bx                             ; AL := DRAM DX
        mov bl, 43h
        mov ax, dx
        call reg16
        mov bl, 44h
        xor al, al
        call reg8
        pop bx
        push dx
        mov dx, GUS + 107h
        in al, dx
        pop dx
        ret

hex2:   push ax
        shr al, 4
        call .nib
        pop ax
        and al, 0Fh
.nib:   add al, '0'
        cmp al, '9'
        jbe .out
        add al, 7
.out:   mov dl, al
        mov ah, 02h
        int 21h
        ret

handler:
        push ax
        push bx
        push dx
        push ds
        push cs
        pop ds
        mov dx, GUS + 6                     ; what asks: a voice's wave interrupt
        in al, dx
        mov bl, 8Fh
        mov dx, SEL
        mov al, bl
        out dx, al
        mov dx, DHI
        in al, dx
        mov [source], al
        mov dx, GUS + 102h                  ; voice 0 stops
        xor al, al
        out dx, al
        mov bl, 00h
        mov al, 03h
        call reg8
        mov al, 20h
        out 20h, al
        pop ds
        pop dx
        pop bx
        pop ax
        iret
source  db 0
