; The timer's interrupt with paging on: the first 4 MB mapped page for page onto itself, the
; controller at 20h, HLT until ten ticks were counted by the program's handler. CR2 is set to a
; value of the program's own first, and no page fault happens: it must still hold it after.
; Prints the ticks and CR2; the status is the ticks.
        org 100h
%include "pm.inc"
        cli
        PM_SETUP 1
        ; the page directory and its one table, on the 4 KB boundaries after the program
        add eax, tables + 0FFFh
        and eax, ~0FFFh
        mov [directory], eax
        mov ebx, eax
        sub ebx, [pm_base]      ; the directory in the program's segment
        lea eax, [eax + 1000h + 3]
        mov [bx], eax
        lea di, [bx + 4]
        mov cx, 1023
.empty: mov dword [di], 0
        add di, 4
        loop .empty
        lea di, [bx + 1000h]
        mov eax, 3              ; present, writable, ring 0: page N at N
        mov cx, 1024
.fill:  mov [di], eax
        add di, 4
        add eax, 1000h
        loop .fill
        in al, 21h
        mov [mask], al
        mov bl, 20h
        call pic_base
        mov al, 0FEh            ; the timer alone
        out 21h, al
        PM_ENTER paged, 1
[bits 32]
paged:  mov eax, [directory]
        mov cr3, eax
        mov eax, 12345678h
        mov cr2, eax
        mov eax, cr0
        or eax, 80000000h
        mov cr0, eax
        jmp .on
.on:    sti
.wait:  hlt
        cmp dword [ticks], 10
        jb .wait
        cli
        mov eax, cr2
        mov [cr2_after], eax
        PM_LEAVE back

[bits 32]
timer:  push eax
        inc dword [ticks]
        mov al, 20h
        out 20h, al
        pop eax
        iretd
[bits 16]

back:   mov bl, 08h
        call pic_base
        mov al, [mask]
        out 21h, al
        sti
        mov ax, [ticks]
        call hex16s
        mov ax, [cr2_after + 2]
        call hex16
        mov ax, [cr2_after]
        call hex16
        mov dx, good
        call say
        mov ax, [ticks]
        mov ah, 4Ch
        int 21h

%include "pic.inc"

%include "print.inc"
good    db ' ticks with paging on, CR2 as set', 13, 10, '$'
mask    db 0
        align 4
ticks   dd 0
directory dd 0
cr2_after dd 0
        align 8
idt     times 20h dq 0
        GATE timer, 8Eh
        times 256 - 21h dq 0
        PM_TABLES
tables:
