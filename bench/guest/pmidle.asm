; A 32-bit protected-mode program that waits, as an extender's program sits between frames: flat
; 4 GB segments of its own table, and an interrupt table of its own whose IRQ 0 handler (the PIC
; left at its BIOS base, 08h) counts the ticks and ends the interrupt; the rest of the time in a
; HLT loop, every line but the timer's masked. Assembled with POLL, it keeps interrupts off
; instead and counts the vertical retraces it polls on port 3DAh. Both run until the machine is
; stopped.
        org 100h
        cli
        xor ebp, ebp
        mov bp, cs
        shl ebp, 4              ; where the program is, as a flat address
        lea eax, [ebp+gdt]
        mov [gdtr+2], eax
        lea eax, [ebp+idt]
        mov [idtr+2], eax
        lea eax, [ebp+flat]
        mov [entry], eax
        ; every gate to the handler that ends an interrupt; IRQ 0's to the one that counts
        lea eax, [ebp+other]
        mov di, idt
        mov cx, 32
.gate:  mov [di], ax
        mov word [di+2], 08h
        mov word [di+4], 8E00h  ; present, ring 0, 32-bit interrupt gate
        shld edx, eax, 16
        mov [di+6], dx
        add di, 8
        loop .gate
        lea eax, [ebp+tick]
        mov [idt+8*8], ax
        shr eax, 16
        mov [idt+8*8+6], ax
        mov al, 0FEh            ; the timer's line only
        out 21h, al
        lgdt [gdtr]
        lidt [idtr]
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
%ifdef POLL
        mov dx, 3DAh
.frame: in al, dx               ; the end of the retrace in progress
        test al, 8
        jnz .frame
.next:  in al, dx               ; the start of the next one
        test al, 8
        jz .next
        inc dword [ebp+count]
        jmp .frame
%else
        sti
.idle:  hlt
        jmp .idle
%endif

tick:   push eax
        inc dword [ebp+count]
        mov al, 20h
        out 20h, al
        pop eax
        iretd
other:  push eax
        mov al, 20h
        out 20h, al
        pop eax
        iretd

count   dd 0
entry   dd 0
        dw 08h
        align 8
gdt     dq 0
        dw 0FFFFh, 0            ; 08h: code, 32-bit, base 0, 4 GB
        db 0, 9Ah, 0CFh, 0
        dw 0FFFFh, 0            ; 10h: data, base 0, 4 GB
        db 0, 92h, 0CFh, 0
gdt_end:
gdtr    dw gdt_end - gdt - 1
        dd 0
idtr    dw 32 * 8 - 1
        dd 0
        align 8
idt     times 32 dq 0
