; DAS after an addition that set AF, AAM to a zero AL, SAR by one after an overflow.
bits 16
org 0x100
  mov al, 0x0F
  add al, 1
  mov al, 0
  das
  mov [das_al], al
  pushf
  pop word [das_flags]
  mov al, 70
  aam
  pushf
  pop word [aam_flags]
  mov ax, 0x8000
  mov bx, 0x7FFF
  add bx, 1
  sar ax, 1
  pushf
  pop word [sar_flags]
  hlt
times 0x200 - ($ - $$) db 0  ; the data from offset 300h, where the test reads it
das_al: db 0
das_flags: dw 0
aam_flags: dw 0
sar_flags: dw 0
