; Byte, word and doubleword port accesses, with immediate and DX port numbers.
bits 16
org 0x100
  mov al, 0x42
  out 0x80, al
  jmp short .on  ; a block of its own, so that a core which stops at block ends stops here
.on:
  mov dx, 0x3C8
  mov ax, 0x1234
  out dx, ax
  in al, 0x60
  mov [cs:byte_in], al
  mov dx, 0x3DA
  in ax, dx
  mov [cs:word_in], ax
  mov eax, 0xDEADBEEF
  out dx, eax
  hlt
times 0x200 - ($ - $$) db 0  ; the data from offset 300h, where the test reads it
byte_in: db 0
word_in: dw 0
