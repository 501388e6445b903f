; To 32-bit protected mode through a table of its own (flat 4 GB code and data segments), a tight
; loop there with a store in every three instructions, 10 x 10,000,000 x 3 in all, then back to
; real mode and the end, as a DOS extender's program would leave.
        org 100h
        cli
        mov [real_sp], sp
        mov [real_cs], cs
        xor ebp, ebp
        mov bp, cs
        shl ebp, 4              ; where the program is, as a flat address
        mov eax, ebp            ; the 16-bit segments for the way back start there
        mov [code16+2], ax
        mov [data16+2], ax
        shr eax, 16
        mov [code16+4], al
        mov [data16+4], al
        lea eax, [ebp+gdt]
        mov [gdtr+2], eax
        lea eax, [ebp+flat]
        mov [entry], eax
        lgdt [gdtr]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp dword far [entry]

        bits 32
flat:   mov ax, 10h
        mov ds, ax
        mov es, ax
        mov ss, ax
        lea esp, [ebp+0FFF0h]
        lea edi, [ebp+3000h]    ; a page of its own, away from the code
        mov ebx, 10
.outer: mov ecx, 10000000
.inner: mov [edi], ecx
        dec ecx
        jnz .inner
        dec ebx
        jnz .outer
        jmp 18h:back

        bits 16
back:   mov ax, 20h             ; 64 KB limits again before real mode
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov eax, cr0
        and al, 0FEh
        mov cr0, eax
        jmp far [real_ip]
real:   mov ax, cs
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, [real_sp]
        sti
        mov ah, 09h
        mov dx, done
        int 21h
        mov ax, 4C00h
        int 21h

done    db 'back in real mode', 13, 10, '$'
real_ip dw real
real_cs dw 0
real_sp dw 0
entry   dd 0
        dw 08h
        align 8
gdt     dq 0
        dw 0FFFFh, 0            ; 08h: code, 32-bit, base 0, 4 GB
        db 0, 9Ah, 0CFh, 0
        dw 0FFFFh, 0            ; 10h: data, base 0, 4 GB
        db 0, 92h, 0CFh, 0
code16  dw 0FFFFh, 0            ; 18h: code, 16-bit, the program's own 64 KB
        db 0, 9Ah, 0, 0
data16  dw 0FFFFh, 0            ; 20h: data, the same 64 KB
        db 0, 92h, 0, 0
gdt_end:
gdtr    dw gdt_end - gdt - 1
        dd 0
