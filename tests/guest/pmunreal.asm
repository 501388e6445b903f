; Unreal mode through what runs between: FS and ES given 4 GB limits in protected mode and set
; back to segment 0 in real mode, words written above 1 MB through both, then DOS and BIOS calls
; (one of which gives ES a segment of its own) and timer ticks, and the words read again through
; FS and through ES set back to 0. Status 0 when both limits held and the words are as written.
        org 100h
%include "pm.inc"
        cli
        in al, 92h              ; the fast A20 gate open
        or al, 2
        out 92h, al
        PM_SETUP 0
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp short .pm
.pm:    mov bx, SEL_FLAT
        mov fs, bx
        mov es, bx
        and al, 0FEh
        mov cr0, eax
        jmp short .rm
.rm:    xor ax, ax
        mov fs, ax
        mov es, ax
        sti
        mov esi, 300000h
        mov edi, 2FF000h
        mov dword [fs:esi], 0C0FFEE00h
        mov dword [es:edi], 0BEEF0001h
        ; the services, and time going by
        mov dx, calling
        mov ah, 09h
        int 21h
        mov ah, 0Fh             ; the video mode
        int 10h
        mov ah, 03h             ; the cursor
        xor bh, bh
        int 10h
        mov ah, 2Ah             ; the date
        int 21h
        mov ax, 3508h           ; the timer's vector: ES from DOS
        int 21h
        mov ah, 2Fh             ; the disk transfer address: ES from DOS again
        int 21h
        push ds
        pop es
        mov ax, 40h
        mov gs, ax
        mov cx, 3
.tick:  mov eax, [gs:6Ch]
.wait:  hlt
        cmp eax, [gs:6Ch]
        je .wait
        loop .tick
        mov esi, 300000h
        mov edi, 2FF000h
        mov al, 'f'
        cmp dword [fs:esi], 0C0FFEE00h
        jne bad
        mov al, 'e'
        xor bx, bx
        mov es, bx
        cmp dword [es:edi], 0BEEF0001h
        jne bad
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

calling db 'services and ticks: $'
good    db '4 GB limits kept', 13, 10, '$'
wrong   db 'lost at '
which   db '?', 13, 10, '$'
        PM_TABLES
