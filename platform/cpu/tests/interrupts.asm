; INT n, INT3 and a divide error, each handed to the test.
bits 16
org 0x100
  mov ah, 0x30
  int 0x21
  mov [cs:answer], ax
  int3
  xor bx, bx
  mov ax, 1
divide:
  div bl
  hlt
times 0x200 - ($ - $$) db 0  ; the data from offset 300h, where the test reads it
answer: dw 0
