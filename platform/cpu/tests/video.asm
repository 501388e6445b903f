; Stores and loads through a decoded window, one of them across a page boundary.
bits 16
org 0x100
  mov ax, 0xA000
  mov es, ax
  mov word [es:0x0010], 0x1234
  mov al, [es:0x0011]
  mov [cs:loaded], al
  mov dword [es:0x0FFE], 0xAABBCCDD
  hlt
times 0x200 - ($ - $$) db 0  ; the data from offset 300h, where the test reads it
loaded: db 0
