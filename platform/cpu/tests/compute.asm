; Register, memory and stack work whose results a test can check: a sum of squares, 32-bit
; arithmetic, string copies and fills, division, BCD, a call. Ends with HLT.
bits 16
org 0x100
start:
  mov ax, cs
  mov ds, ax
  mov es, ax
  mov cx, 100
.square:
  mov ax, cx
  mul ax
  add [sum], ax
  adc [sum + 2], dx
  loop .square
  mov eax, 0x12345678
  rol eax, 8
  imul eax, eax, 3
  mov [product], eax
  mov si, text
  mov di, copy
  mov cx, text_end - text
  cld
  rep movsb
  mov di, fill
  mov ax, 0xA55A
  mov cx, 8
  rep stosw
  xor dx, dx
  mov ax, 50000
  mov bx, 7
  div bx
  mov [quotient], ax
  mov [remainder], dx
  mov al, 0x19
  add al, 0x28
  daa
  mov [bcd], al
  push word 0x1111
  call twice
  pop bx
  mov [doubled], bx
  mov ax, 0x8001
  add ax, ax
  pushf
  pop word [flags]
  movsx edx, byte [minus]
  mov esi, edx
  cmp ax, 2
  hlt

twice:
  mov bp, sp
  shl word [bp + 2], 1
  ret

times 0x200 - ($ - $$) db 0  ; the data from offset 300h, where the test reads it
text: db 'sixteen bytes!!!'
text_end:
align 4
sum: dd 0
product: dd 0
quotient: dw 0
remainder: dw 0
bcd: db 0
minus: db -3
doubled: dw 0
flags: dw 0
copy: times 16 db 0
fill: times 16 db 0
