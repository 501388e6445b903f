; Shifts and rotates by CL, which a 386 takes modulo 32; an arithmetic shift right by the width
; or more leaves the sign.
bits 16
org 0x100
  mov cl, 33
  mov ax, 0x1234
  shl ax, cl
  mov [by_33], ax
  mov cl, 20
  mov ax, 0x8000
  sar ax, cl
  mov [sign_word], ax
  mov cl, 40
  mov eax, 0x80000001
  ror eax, cl
  mov [rotated], eax
  mov cl, 0xFF
  mov bl, 0x81
  sar bl, cl
  mov [sign_byte], bl
  mov cl, 36
  mov dx, 0x00F0
  mov ax, 0x1234
  shld ax, dx, cl
  mov [double], ax
  hlt
times 0x200 - ($ - $$) db 0  ; the data from offset 300h, where the test reads it
by_33: dw 0
sign_word: dw 0
rotated: dd 0
sign_byte: db 0
double: dw 0
