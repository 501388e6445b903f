; A load from where the test maps no memory.
bits 16
org 0x100
  mov ax, 0xB000
  mov ds, ax
load:
  mov al, [0x0010]
  hlt
