; STI holds interrupts off for the instruction after it.
bits 16
org 0x100
  cli
  sti
  nop
  nop
  hlt
