; The demo pack's file for one of the built-in programs: a small real MZ program that says under
; plain DOS that it needs the art pack's virtual PC, and carries the mark by which that machine
; runs its own program instead.  nasm -f bin -DPROGRAM='"LOADER.EXE"'
        db 'MZ'
        dw file_size % 512                  ; bytes in the last page
        dw (file_size + 511) / 512          ; pages
        dw 0                                ; relocations
        dw (code - $$) / 16                 ; header paragraphs
        dw 20h                              ; minimum allocation
        dw 20h                              ; maximum allocation
        dw 0                                ; SS
        dw 200h                             ; SP
        dw 0                                ; checksum
        dw 0                                ; IP
        dw 0                                ; CS
        dw 1Ch                              ; relocation table
        dw 0                                ; overlay
        align 16, db 0
code:   push cs
        pop ds
        mov dx, message - code
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h
message db PROGRAM, ' is part of an art pack and runs on its virtual PC only.', 13, 10, '$'
mark    db 'ARTPACK-BUILTIN:', PROGRAM, 0
file_size equ $ - $$
