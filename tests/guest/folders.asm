; Folders inside the pack: 39h makes one, 3Bh goes into it, 47h tells where, a file created there,
; 4Eh/4Fh list it with . and .. (attribute 10h), a file of the parent reached by ..\, 3Bh past the
; root stays at the root, 3Ah refuses a folder that is not empty, 43h AL=01h marks a file
; read-only. Prints what each call gave.
        org 100h
        mov ah, 39h                     ; MD SUB
        mov dx, subdir
        int 21h
        call result
        mov ah, 39h                     ; again: it is there
        int 21h
        call result
        mov ah, 3Bh                     ; CD SUB
        int 21h
        call result
        call cwd
        mov ah, 3Ch                     ; SUB\IN.TXT
        xor cx, cx
        mov dx, infile
        int 21h
        mov bx, ax
        mov ah, 40h
        mov cx, 2
        mov dx, infile
        int 21h
        mov ah, 3Eh
        int 21h
        mov ah, 1Ah
        mov dx, dta
        int 21h
        mov ah, 4Eh                     ; *.* with folders: . .. IN.TXT
        mov cx, 10h
        mov dx, pattern
        int 21h
.list:  jc .listed
        mov dx, dta + 1Eh
        call asciz
        mov ah, 4Fh
        int 21h
        jmp .list
.listed:
        mov ax, 3D00h                   ; ..\TOP.TXT from inside
        mov dx, top
        int 21h
        call result
        mov ah, 3Bh                     ; ..\..\.. stays at the root
        mov dx, up3
        int 21h
        call result
        call cwd
        mov ah, 3Bh                     ; no such folder
        mov dx, nosuch
        int 21h
        call result
        mov ah, 3Ah                     ; SUB is not empty
        mov dx, subdir
        int 21h
        call result
        mov ax, 4301h                   ; SUB\IN.TXT read-only
        mov cx, 1
        mov dx, inpath
        int 21h
        call result
        mov ah, 41h
        mov dx, inpath
        int 21h
        call result
        mov ax, 4C00h
        int 21h

; The current directory between brackets.
cwd:    mov ah, 47h
        xor dl, dl
        mov si, buffer
        int 21h
        mov dl, '['
        call putc
        mov dx, buffer
        call asciz
        mov dl, ']'
        call putc
        mov dl, ' '
        call putc
        ret

; The NUL-terminated text at DX, then a blank.
asciz:  push si
        mov si, dx
.next:  lodsb
        test al, al
        jz .done
        mov dl, al
        call putc
        jmp .next
.done:  mov dl, ' '
        call putc
        pop si
        ret

%include "print.inc"

subdir     db 'SUB', 0
infile  db 'IN.TXT', 0
inpath  db 'C:\SUB\IN.TXT', 0
pattern     db '*.*', 0
top     db '..\TOP.TXT', 0
up3     db '..\..\..', 0
nosuch  db 'NOSUCH', 0
buffer  times 64 db 0
dta     times 43 db 0
