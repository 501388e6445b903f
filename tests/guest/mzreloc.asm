; An MZ program whose code reaches its data and a far routine through segment fixups: prints
; "relocated!" and ends with status 42.
        db 'MZ'
        dw file_size % 512
        dw (file_size + 511) / 512
        dw 2                                ; relocations
        dw (module - $$) / 16               ; header paragraphs
        dw 10h                              ; minimum allocation: the stack
        dw 0FFFFh
        dw (stack_para - module) / 16       ; SS
        dw 100h                             ; SP
        dw 0
        dw start - code                     ; IP
        dw (code - module) / 16             ; CS
        dw relocations - $$
        dw 0
relocations:
        dw fix_data - code, (code - module) / 16
        dw fix_far - code, (code - module) / 16
        align 16, db 0
module:
data:
message db 'relocated$'
        align 16, db 0
code:
start:  mov ax, 0                           ; the data segment, fixed up at load
fix_data equ $ - 2
        mov ds, ax
        mov dx, message - data
        mov ah, 09h
        int 21h
        call far [cs:routine - code]
        mov ax, 4C2Ah
        int 21h
bang:   mov dl, '!'
        mov ah, 02h
        int 21h
        retf
routine dw bang - code
        dw (code - module) / 16             ; fixed up at load
fix_far equ $ - 2
        align 16, db 0
stack_para:
file_size equ $ - $$
