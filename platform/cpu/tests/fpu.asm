; How a program looks for a coprocessor: FNINIT, then whether FNSTSW and FNSTCW answer. The
; instructions after it take memory operands with both address sizes.
bits 16
org 0x100
  mov word [status], 0x5A5A
  mov word [control], 0x5A5A
  fninit
  fnstsw [status]
  fnstcw [control]
  fld dword [value]
  mov eax, value
  fstp dword [eax + 4]
  fwait
  mov word [done], 1
  hlt
times 0x200 - ($ - $$) db 0  ; the data from offset 300h, where the test reads it
status: dw 0
control: dw 0
value: dd 1.5
stored: dd 0
done: dw 0
