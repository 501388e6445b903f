; Four bytes to one port with REP OUTSB, as a program sets a DAC entry and a half.
bits 16
org 0x100
  mov si, bytes
  mov cx, 4
  mov dx, 0x3C9
  cld
  rep outsb
  hlt
bytes: db 0x3F, 0x20, 0x10, 0x05
