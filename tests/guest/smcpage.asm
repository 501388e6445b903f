; Stores into the instruction it runs next, for ever, in a loop that lies across the boundary
; of two 4 KB pages: each translation of it belongs to both pages.
        org 100h
        mov bx, cs
        shl bx, 4               ; the low bits of the segment's linear address
        mov di, 2000h
fit:    lea dx, [bx+di]
        and dx, 0FFFh
        cmp dx, 0FFCh           ; the store ends on the first page, its target is on the next
        je copy
        inc di
        jmp fit
copy:   mov si, again
        mov cx, done - again
        push di
        rep movsb
        pop di
        lea ax, [di + next - again]
        mov [di + 2], ax        ; the store's address: the copy's NOP
        jmp di
again:  mov byte [next], 90h
next:   nop
        jmp again
done:
