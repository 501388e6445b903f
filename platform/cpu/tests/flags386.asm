; IOPL and NT in real mode as POPF, POPFD and IRET load them and PUSHF shows them: kept by a
; 386, where a 286 clears them; and AC, kept by a 486 where a 386 clears it: how programs of
; the period tell them apart.
bits 16
org 0x100
  mov ax, 0x3000      ; IOPL 3
  push ax
  popf
  pushf
  pop word [popf_flags]
  push dword 0x4000   ; NT
  popfd
  pushfd
  pop dword [popfd_flags]
  push word 0x7002    ; NT and IOPL 3 through IRET
  push cs
  push word after
  iret
after:
  pushf
  pop word [iret_flags]
  push word 0xF000    ; bit 15 stays clear
  popf
  pushf
  pop word [high_flags]
  push dword 0x40000  ; AC
  popfd
  pushfd
  pop dword [ac_flags]
  push word 0x0002
  popf
  hlt
times 0x200 - ($ - $$) db 0  ; the data from offset 300h, where the test reads it
popf_flags: dw 0
popfd_flags: dd 0
iret_flags: dw 0
high_flags: dw 0
ac_flags: dd 0
