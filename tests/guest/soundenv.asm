; Prints, each on a line of its own, the values of BLASTER, ULTRASND and ULTRADIR from the
; program's environment (PSP:2Ch), or '-' for one that is not there, as a sound driver finds them.
        org 100h
        mov si, blaster
        call show
        mov si, ultrasnd
        call show
        mov si, ultradir
        call show
        mov ax, 4C00h
        int 21h

; The variable named at DS:SI (with its '='), from the environment.
show:   push ds
        mov es, [2Ch]
        xor di, di
.var:   cmp byte [es:di], 0                 ; the end of the environment
        je .none
        push si
        push di
.cmp:   lodsb
        cmp al, '='
        je .found
        cmp al, [es:di]
        jne .next
        inc di
        jmp .cmp
.found: cmp byte [es:di], '='
        jne .next
        add sp, 4
        inc di
.print: mov dl, [es:di]
        test dl, dl
        jz .done
        mov ah, 02h
        int 21h
        inc di
        jmp .print
.next:  pop di
        pop si
.skip:  inc di                              ; past this variable's 0
        cmp byte [es:di - 1], 0
        jne .skip
        jmp .var
.none:  mov dl, '-'
        mov ah, 02h
        int 21h
.done:  mov dl, 13
        mov ah, 02h
        int 21h
        mov dl, 10
        int 21h
        pop ds
        ret

blaster  db 'BLASTER='
ultrasnd db 'ULTRASND='
ultradir db 'ULTRADIR='
