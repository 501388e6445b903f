; The card's window moved through its own CRTC register 6Ah, as the 32-bit code of the VESA
; BIOS's protected-mode interface (4F0Ah) moves it: a PUSH before the OUT that moves it is done
; once, the byte written through the window lands 64 KB into the card's memory, and the
; interface's table holds the three functions inside its length; then the interface's own code,
; copied and called from 32-bit protected mode as a program under an extender calls it, moves
; the window to 128 KB. Exit 0 with every check passed; otherwise the number of the first that
; failed.
        org 100h
        mov ax, 4F02h
        mov bx, 0101h                   ; 640 x 480, 256 colours, through the window
        int 10h
        cmp ax, 004Fh
        mov al, 1                       ; (MOV keeps the flags)
        jne fail
        mov [sp0], sp
        push dx
        push ax
        mov dx, 3D4h
        mov ax, 016Ah                   ; the window at 64 KB
        out dx, ax
        pop ax
        pop dx
        cmp sp, [sp0]
        mov al, 2
        jne fail
        push 0A000h
        pop es
        mov byte [es:0], 2Ah
        mov ax, 4F05h                   ; back to 0 through the BIOS
        xor bx, bx
        xor dx, dx
        int 10h
        mov byte [es:0], 15h
        mov ax, 4F05h
        xor bx, bx
        mov dx, 1
        int 10h
        cmp byte [es:0], 2Ah
        mov al, 3
        jne fail
        mov ax, 4F0Ah
        xor bx, bx
        int 10h
        cmp ax, 004Fh
        mov al, 4
        jne fail
        mov bx, di
        lea si, [di + 6]
.entry: mov ax, [es:bx]                 ; each function's offset inside the table
        cmp ax, 8
        mov al, 5
        jb fail
        cmp word [es:bx], cx
        jae fail
        add bx, 2
        cmp bx, si
        jb .entry
        ; The table and its code copied next to this program, and called there from 32-bit code.
        push ds
        push es
        pop ds
        pop es
        mov si, di
        mov di, copy
        rep movsb
        push cs
        pop ds
        call protected_call
        cmp sp, [sp0]
        mov al, 6
        jne fail
        mov ax, 4F05h
        xor bx, bx
        mov dx, 2
        int 10h
        push 0A000h
        pop es
        cmp byte [es:0], 3Bh
        mov al, 7
        jne fail
        mov ax, 0003h
        int 10h
        mov dx, ok
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
fail:   push ax
        mov ax, 0003h
        int 10h
        pop ax
        mov ah, 4Ch
        int 21h
; Into 32-bit protected mode with a code segment based on this program's, a flat data segment,
; a call to the copied 4F05h code with DX = 2, a byte through the window, and back.
protected_call:
        xor eax, eax
        mov ax, cs
        shl eax, 4
        mov [gdt + 8 + 2], ax           ; the code segments' bases
        mov [gdt + 24 + 2], ax
        shr eax, 16
        mov [gdt + 8 + 4], al
        mov [gdt + 24 + 4], al
        xor eax, eax
        mov ax, cs
        shl eax, 4
        add eax, gdt
        mov [gdtr + 2], eax
        mov [rcs], cs
        cli
        lgdt [gdtr]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp dword 08h:.pm32
        bits 32
.pm32:  mov ax, 10h
        mov ds, ax
        movzx ecx, word [cs:copy]       ; the offset of 4F05h's code in the table
        add ecx, copy
        xor ebx, ebx
        mov edx, 2
        call ecx
        mov byte [0A0000h], 3Bh
        jmp 18h:.pm16
        bits 16
.pm16:  mov eax, cr0
        and al, 0FEh
        mov cr0, eax
        push word [cs:rcs]
        push .real
        retf
.real:  mov ax, cs
        mov ds, ax
        sti
        ret
rcs     dw 0
gdtr    dw 31
        dd 0
gdt     dq 0
        dw 0FFFFh, 0                    ; 08h: 32-bit code, based here
        db 0, 9Ah, 40h, 0
        dw 0FFFFh, 0                    ; 10h: flat data, 4 GB
        db 0, 92h, 0CFh, 0
        dw 0FFFFh, 0                    ; 18h: 16-bit code, based here
        db 0, 9Ah, 0, 0
sp0     dw 0
copy    times 160 db 0
ok      db 'window through 6Ah, interface$'
