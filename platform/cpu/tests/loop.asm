; A register loop of two instructions, long enough to be cut by any budget.
bits 16
org 0x100
  mov ecx, 1000000
.again:
  dec ecx
  jnz .again
  hlt
