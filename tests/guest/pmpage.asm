; A page fault the program handles itself: paging on with the first 4 MB mapped page for page
; onto itself, but for the pages at 2 MB, 2 MB + 8 KB and 2 MB + 16 KB, which are not present.
; The handler notes CR2 and the error code and maps the page it names onto the physical page
; after it; the write, the read and the call that faulted are done again and reach that page.
; The routine called there is then changed through the page's other address, and called again.
; Back with paging off the word written is at 2 MB + 4 KB, not at 2 MB. Prints each fault's
; error code and CR2; status 0 when the faults, their codes and the memory and code behind them
; are as on a 386.
        org 100h
%include "pm.inc"
        cli
        PM_SETUP 1
        ; the page directory and its one table, on the 4 KB boundaries after the program
        add eax, tables + 0FFFh
        and eax, ~0FFFh
        mov [directory], eax
        add eax, 1000h
        mov [table], eax
        mov ebx, eax
        sub ebx, [pm_base]      ; the table in the program's segment
        mov di, bx
        mov eax, 3              ; present, writable, ring 0: page N at N
        mov cx, 1024
.fill:  mov [di], eax
        add di, 4
        add eax, 1000h
        loop .fill
        mov dword [bx + 200h * 4], 0
        mov dword [bx + 202h * 4], 0
        mov dword [bx + 204h * 4], 0
        mov eax, [table]
        or al, 3
        mov [bx - 1000h], eax
        mov cx, 1023
        lea di, [bx - 1000h + 4]
.empty: mov dword [di], 0
        add di, 4
        loop .empty
        PM_ENTER paged, 1
[bits 32]
paged:  ; what lies behind the two pages and the pages after them, before paging
        mov dword [fs:200010h], 11111111h
        mov dword [fs:201010h], 22222222h
        mov dword [fs:203020h], 5A5A1234h
        mov esi, routine        ; the routine behind the page at 2 MB + 16 KB
        mov edi, 205000h
        mov ecx, routine_end - routine
        push es
        push fs
        pop es
        rep movsb
        pop es
        mov eax, [directory]
        mov cr3, eax
        mov eax, cr0
        or eax, 80000000h
        mov cr0, eax
        jmp .on
.on:    mov dword [fs:200010h], 0CAFEF00Dh
        mov eax, [fs:202020h]
        mov [read], eax
        mov eax, [fs:200010h]
        mov [written], eax
        mov ebx, 204000h        ; the routine, at its linear address
        sub ebx, [pm_base]
        call ebx
        mov [called], eax
        mov dword [fs:205000h + 1], 0C0DE0002h ; its MOV's immediate, written through its alias
        call ebx
        mov [called + 4], eax
        mov eax, cr0
        and eax, 7FFFFFFFh
        mov cr0, eax
        jmp .off
.off:   mov eax, [fs:200010h]
        mov [at_2mb], eax
        mov eax, [fs:201010h]
        mov [at_next], eax
        PM_LEAVE back

[bits 32]
routine:
        mov eax, 0C0DE0001h
        ret
routine_end:

on_pf:  push eax
        push ebx
        mov ebx, [faults]
        cmp ebx, 3
        jae .more
        mov eax, [esp + 8]      ; the error code
        mov [codes + ebx * 4], eax
        mov eax, cr2
        mov [addresses + ebx * 4], eax
.more:  inc dword [faults]
        mov eax, cr2
        shr eax, 12
        mov ebx, [table]
        lea ebx, [ebx + eax * 4]
        shl eax, 12
        add eax, 1000h + 3
        mov [fs:ebx], eax
        mov eax, cr3            ; the old translation forgotten
        mov cr3, eax
        pop ebx
        pop eax
        add esp, 4
        iretd
[bits 16]

back:   sti
        mov si, codes
.show:  mov ax, [si]
        call hex16s
        mov ax, [si + 12 + 2]
        call hex16
        mov ax, [si + 12]
        call hex16s
        add si, 4
        cmp si, codes + 12
        jb .show
        mov dx, crlf
        call say
        mov al, 'n'
        cmp dword [faults], 3
        jne bad
        mov al, 'e'
        cmp dword [codes], 2    ; a write to a page not present
        jne bad
        cmp dword [codes + 4], 0 ; a read
        jne bad
        cmp dword [codes + 8], 0 ; a fetch
        jne bad
        mov al, 'a'
        cmp dword [addresses], 200010h
        jne bad
        cmp dword [addresses + 4], 202020h
        jne bad
        cmp dword [addresses + 8], 204000h
        jne bad
        mov al, 'x'
        cmp dword [called], 0C0DE0001h
        jne bad
        mov al, 'm'
        cmp dword [called + 4], 0C0DE0002h
        jne bad
        mov al, 'r'
        cmp dword [read], 5A5A1234h
        jne bad
        mov al, 'w'
        cmp dword [written], 0CAFEF00Dh
        jne bad
        mov al, 'p'
        cmp dword [at_2mb], 11111111h
        jne bad
        cmp dword [at_next], 0CAFEF00Dh
        jne bad
        mov dx, good
        call say
        mov ax, 4C00h
        int 21h
bad:    mov [which], al
        mov dx, wrong
        call say
        mov ax, 4C01h
        int 21h

%include "print.inc"
good    db 'mapped by the handler', 13, 10, '$'
crlf    db 13, 10, '$'
wrong   db 'wrong at '
which   db '?', 13, 10, '$'
        align 4
directory dd 0
table   dd 0
faults  dd 0
codes   dd 0FFFFFFFFh, 0FFFFFFFFh, 0FFFFFFFFh
addresses dd 0, 0, 0
called  dd 0, 0
read    dd 0
written dd 0
at_2mb  dd 0
at_next dd 0
        align 8
idt     times 14 dq 0
        GATE on_pf, 8Eh
        times 256 - 15 dq 0
        PM_TABLES
tables:
