; Instructions the processor carries out itself, in a loop that the cores translate or
; interpret: each run stops on them, and what the processor did is seen when it goes on.
bits 16
org 0x100
  mov cx, 3
.again:
  inc bx
  rdtsc
  mov [0x300], ax
  db 0xF0             ; LOCK before a register destination: an invalid opcode
  add ax, bx
  loop .again
  hlt
