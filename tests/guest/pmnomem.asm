; A read in protected mode at 48 MB, where a machine of 16 MB has no memory: the machine ends
; the program, and says where it was in protected mode's terms.
        org 100h
%include "pm.inc"
        cli
        PM_SETUP 0
        PM_ENTER reading, 0
[bits 32]
reading:
        mov eax, [fs:3000000h]
        PM_LEAVE back
[bits 16]
back:   mov ax, 4C00h
        int 21h
        PM_TABLES
