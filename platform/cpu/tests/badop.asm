; An opcode no x86 has.
bits 16
org 0x100
  nop
  nop
bad:
  db 0x0F, 0xFF
  hlt
