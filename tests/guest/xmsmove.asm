; The extended memory manager as a program finds and calls it: detection, version, free memory,
; a block allocated, filled from conventional memory and read back, locked, grown, freed, the
; A20 functions, and the errors of a bad handle, an odd length and a freed handle. Prints each
; answer: a word as hex, "ok" for AX=1, or the error code in BL; status 0.
        org 100h
        mov ax, 4300h
        int 2Fh
        call hex16s             ; AL=80h: there
        cmp al, 80h
        jne .none
        mov ax, 4310h
        int 2Fh
        mov [entry], bx
        mov [entry+2], es
        push cs
        pop es
        mov ah, 00h
        call far [entry]
        call hex16s
        mov ax, bx
        call hex16s
        mov ax, dx
        call hex16s
        mov ah, 08h             ; largest and total free KB
        call far [entry]
        call hex16s
        mov ax, dx
        call hex16s
        mov ah, 09h             ; 64 KB
        mov dx, 64
        call far [entry]
        call answer
        mov [handle], dx
        ; 256 bytes of a pattern to offset 2 of the block and back into a zeroed buffer
        mov cx, 256
        xor bx, bx
.fill:  mov al, bl
        xor al, 0A5h
        mov [outbuf+bx], al
        mov byte [backbuf+bx], 0
        inc bx
        loop .fill
        mov word [src_handle], 0
        mov [src_offset], word outbuf
        mov [src_offset+2], cs
        mov ax, [handle]
        mov [dst_handle], ax
        mov dword [dst_offset], 2
        call move
        call answer
        mov ax, [handle]
        mov [src_handle], ax
        mov dword [src_offset], 2
        mov word [dst_handle], 0
        mov [dst_offset], word backbuf
        mov [dst_offset+2], cs
        call move
        call answer
        mov si, outbuf
        mov di, backbuf
        mov cx, 256
        repe cmpsb
        mov dx, differ
        jne .said
        mov dx, same
.said:  call say
        ; locked: its physical address; not freed while locked
        mov ah, 0Ch
        mov dx, [handle]
        call far [entry]
        push bx
        mov ax, dx
        call hex16s
        pop ax
        call hex16s
        mov ah, 0Ah
        mov dx, [handle]
        call far [entry]
        call answer
        mov ah, 0Dh
        mov dx, [handle]
        call far [entry]
        call answer
        ; grown to 128 KB, its size and contents kept
        mov ah, 0Fh
        mov bx, 128
        mov dx, [handle]
        call far [entry]
        call answer
        mov ah, 0Eh
        mov dx, [handle]
        call far [entry]
        mov ax, dx
        call hex16s
        ; errors: an odd length, a handle that is none
        mov dword [length], 255
        call move
        call answer
        mov dword [length], 256
        mov word [src_handle], 1234h
        call move
        call answer
        mov ah, 0Ah
        mov dx, [handle]
        call far [entry]
        call answer
        mov ah, 0Ah             ; freed already
        mov dx, [handle]
        call far [entry]
        call answer
        mov ah, 10h             ; no upper memory
        mov dx, 1
        call far [entry]
        call answer
        ; the gate: open, asked, closed, asked
        mov ah, 03h
        call far [entry]
        call answer
        mov ah, 07h
        call far [entry]
        call hex16s
        mov ah, 04h
        call far [entry]
        call answer
        mov ah, 07h
        call far [entry]
        call hex16s
        mov ax, 4C00h
        int 21h
.none:  mov ax, 4C01h
        int 21h

move:   mov ah, 0Bh
        mov si, length
        call far [entry]
        ret

; "ok " for AX=1, else the error code in BL.
answer: cmp ax, 1
        jne .error
        push dx
        mov dx, .ok
        call say
        pop dx
        ret
.error: mov al, bl
        mov ah, 0
        call hex16s
        ret
.ok     db 'ok $'

%include "print.inc"

same    db 'same $'
differ  db 'differ $'
entry   dd 0
handle  dw 0
length     dd 256
src_handle dw 0
src_offset dd 0
dst_handle dw 0
dst_offset dd 0
outbuf  times 256 db 0
backbuf times 256 db 0
