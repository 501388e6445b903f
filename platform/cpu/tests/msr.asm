; A model-specific register write, which would set the interpreter's own instruction count.
bits 16
org 0x100
  mov ecx, 0x10
  xor eax, eax
  xor edx, edx
write:
  wrmsr
  hlt
