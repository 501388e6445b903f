; How a program looks for a coprocessor: FNINIT, then whether FNSTSW and FNSTCW answer (the
; second with a 32-bit address); then it computes with it.
bits 16
org 0x100
  mov word [status], 0x5A5A
  mov word [control], 0x5A5A
  fninit
  fnstsw [status]
  mov eax, control
  fnstcw [eax]
  mov word [done], 1
compute:
  fld dword [value]
  fstp dword [stored]
  hlt
times 0x200 - ($ - $$) db 0  ; the data from offset 300h, where the test reads it
status: dw 0
control: dw 0
value: dd 1.5
stored: dd 0
done: dw 0
