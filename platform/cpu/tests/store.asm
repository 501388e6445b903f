; One byte stored where the test points ES:DI.
bits 16
org 0x100
  stosb
  hlt
