; Mode 112h (640x480, 32 bits a pixel) drawn through the linear frame buffer from unreal mode:
; FS given a 4 GB limit in protected mode and kept on the way back, then each pixel stored at
; the physical address the mode information gives. Pixel x of line y is x + y * 640 with the
; line number in the top byte. The exit status is 0 when the BIOS's calls answered.
org 100h
        push ds
        pop es
        mov ax, 4F01h
        mov cx, 112h
        mov di, info
        int 10h
        cmp ax, 004Fh
        jne failed
        test byte [info], 80h           ; a linear frame buffer
        jz failed
        mov ax, 4F02h
        mov bx, 4112h
        int 10h
        cmp ax, 004Fh
        jne failed

        xor eax, eax                    ; the GDT's linear address
        mov ax, ds
        shl eax, 4
        add eax, gdt
        mov [gdt_pointer + 2], eax
        cli
        lgdt [gdt_pointer]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        mov bx, 8
        mov fs, bx
        and al, 0FEh
        mov cr0, eax
        xor ax, ax
        mov fs, ax                      ; base 0 again, the limit kept
        sti

        mov edi, [info + 28h]
        xor ebx, ebx                    ; the pixel's value
        mov dx, 480
line:
        mov cx, 640
pixel:
        mov [fs:edi], ebx
        add edi, 4
        inc ebx
        loop pixel
        add ebx, 01000000h
        dec dx
        jnz line
        mov ax, 4C00h
        int 21h
failed:
        mov ax, 4C01h
        int 21h

align 8
gdt     dq 0
        dq 00CF92000000FFFFh            ; data, base 0, 4 GB, writable
gdt_pointer dw 15
        dd 0
info    times 256 db 0
