; Stores in a loop to a variable beside the code, in the same page, as small programs keep
; their state: 50,000,000 rounds of a store and three register instructions, then the end.
        org 100h
        mov ebx, 50
outer:  mov ecx, 1000000
inner:  mov [counter], cx
        add ax, cx
        dec ecx
        jnz inner
        dec ebx
        jnz outer
        int 20h
counter: dw 0
