; To 32-bit protected mode with a flat code and data segment of its own, a line written into
; text memory at B8000h from there, and back to real mode, where the line is read again through
; segment B800h. Prints what it found; status 0 when the processor is back in real mode with the
; line in place.
        org 100h
%include "pm.inc"
        cli
        PM_SETUP 0
        add eax, flat32         ; the flat code's offset is the linear address
        mov [entry], eax
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp dword far [cs:entry]
[bits 32]
flat32: mov ax, SEL_DATA32       ; the stack stays the program's
        mov ss, ax
        mov ax, SEL_FLAT
        mov ds, ax
        mov es, ax
        call .base              ; the program's own data through its linear address
.base:  pop ebx
        sub ebx, .base          ; EBX the program's base, from where the CALL came from
        mov [ebx + seen_base], ebx
        lea esi, [ebx + line]
        mov edi, 0B8000h + 2 * 160
        mov ah, 1Eh
.copy:  lodsb
        test al, al
        jz .copied
        stosw
        jmp .copy
.copied:
        mov eax, cr0
        mov [ebx + pm_cr0], eax
        PM_LEAVE back
[bits 16]
back:   sti
        mov al, 'b'
        mov ebx, [pm_base]
        cmp [seen_base], ebx
        jne bad
        mov al, 'p'
        test byte [pm_cr0], 1
        jz bad
        mov al, 'r'
        mov eax, cr0
        test al, 1
        jnz bad
        mov al, 'c'
        push es
        mov ax, 0B800h
        mov es, ax
        mov si, line
        mov di, 2 * 160
.cmp:   lodsb
        test al, al
        jz .same
        cmp al, [es:di]
        jne .differ
        cmp byte [es:di + 1], 1Eh
        jne .differ
        add di, 2
        jmp .cmp
.differ:
        pop es
        jmp bad
.same:  pop es
        mov dx, good
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
bad:    mov [which], al
        mov dx, wrong
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h

good    db 'to protected mode and back', 13, 10, '$'
wrong   db 'wrong at '
which   db '?', 13, 10, '$'
line    db 'written through the flat segment', 0
        align 4
entry   dd 0
        dw SEL_FLATCS
seen_base dd 0
pm_cr0  dd 0
        PM_TABLES
