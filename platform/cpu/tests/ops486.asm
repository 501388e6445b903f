; BOUND, CMPXCHG and XADD: each form the test checks, the flags after each kept.
bits 16
org 0x100
  mov word [slot], 0x1111
  mov ax, 0x1111
  mov bx, 0x2222
  cmpxchg [slot], bx          ; equal: the slot takes BX
  pushf
  pop word [flags_equal]
  mov eax, 5
  mov ecx, 0x12345678
  mov edx, 0x0BADF00D
  cmpxchg ecx, edx            ; unequal: EAX takes ECX
  pushf
  pop word [flags_unequal]
  mov [accumulator], eax
  mov byte [byte_slot], 0x80
  mov al, 0x7F
  mov dl, 0x01
  cmpxchg [byte_slot], dl     ; 7Fh - 80h: carry, sign and overflow
  pushf
  pop word [flags_byte]
  mov [byte_accumulator], al
  mov word [sum], 0xFFF0
  mov si, 0x0020
  xadd [sum], si              ; FFF0h + 20h carries out
  pushf
  pop word [flags_add]
  mov [old], si
  mov ax, 0x0102
  xadd al, ah
  mov [pair], ax
  mov bx, 5
  bound bx, [limits]          ; within 0-10
  mov word [passed], 1
  mov bx, 11
  bound bx, [limits]          ; past it: interrupt 5
  hlt
; The data on a page of its own, from offset 1100h: Unicorn 2.0.1 leaks what it allocates for a
; store to a page holding code when an exception follows in the same block.
times 0x1000 - ($ - $$) db 0
slot: dw 0
flags_equal: dw 0
flags_unequal: dw 0
accumulator: dd 0
byte_slot: db 0
byte_accumulator: db 0
flags_byte: dw 0
sum: dw 0
flags_add: dw 0
old: dw 0
pair: dw 0
limits: dw 0, 10
passed: dw 0
