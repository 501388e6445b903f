// The processor's registers as a ROM service sees them when a guest program's INT n reaches it:
// the service reads its arguments and leaves its results here, and the processor carries on with
// them after the IRET. Plain data, so the BIOS and DOS services can be written and tested without
// the processor library.
#pragma once

#include <cstdint>

namespace vpc::cpu {

struct Registers {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0, esp = 0;
  uint32_t eip = 0, eflags = 0x0202;
  uint16_t cs = 0, ds = 0, es = 0, ss = 0, fs = 0, gs = 0;

  static constexpr uint32_t kCarry = 0x0001, kZero = 0x0040, kInterrupt = 0x0200;

  uint16_t ax() const { return static_cast<uint16_t>(eax); }
  uint16_t bx() const { return static_cast<uint16_t>(ebx); }
  uint16_t cx() const { return static_cast<uint16_t>(ecx); }
  uint16_t dx() const { return static_cast<uint16_t>(edx); }
  uint16_t si() const { return static_cast<uint16_t>(esi); }
  uint16_t di() const { return static_cast<uint16_t>(edi); }
  uint16_t bp() const { return static_cast<uint16_t>(ebp); }
  uint8_t al() const { return static_cast<uint8_t>(eax); }
  uint8_t ah() const { return static_cast<uint8_t>(eax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(ebx); }
  uint8_t bh() const { return static_cast<uint8_t>(ebx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(ecx); }
  uint8_t ch() const { return static_cast<uint8_t>(ecx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(edx); }
  uint8_t dh() const { return static_cast<uint8_t>(edx >> 8); }

  static void set16(uint32_t& r, uint16_t v) { r = (r & 0xFFFF0000u) | v; }
  static void set_low(uint32_t& r, uint8_t v) { r = (r & 0xFFFFFF00u) | v; }
  static void set_high(uint32_t& r, uint8_t v) { r = (r & 0xFFFF00FFu) | static_cast<uint32_t>(v) << 8; }
  void set_ax(uint16_t v) { set16(eax, v); }
  void set_bx(uint16_t v) { set16(ebx, v); }
  void set_cx(uint16_t v) { set16(ecx, v); }
  void set_dx(uint16_t v) { set16(edx, v); }
  void set_si(uint16_t v) { set16(esi, v); }
  void set_di(uint16_t v) { set16(edi, v); }
  void set_al(uint8_t v) { set_low(eax, v); }
  void set_ah(uint8_t v) { set_high(eax, v); }
  void set_bl(uint8_t v) { set_low(ebx, v); }
  void set_bh(uint8_t v) { set_high(ebx, v); }
  void set_cl(uint8_t v) { set_low(ecx, v); }
  void set_ch(uint8_t v) { set_high(ecx, v); }
  void set_dl(uint8_t v) { set_low(edx, v); }
  void set_dh(uint8_t v) { set_high(edx, v); }

  bool carry() const { return eflags & kCarry; }
  void set_carry(bool on) { eflags = on ? eflags | kCarry : eflags & ~kCarry; }
  bool zero() const { return eflags & kZero; }
  void set_zero(bool on) { eflags = on ? eflags | kZero : eflags & ~kZero; }
  // The DOS convention for a failed call: carry set, the error code in AX.
  void fail(uint16_t error) {
    set_carry(true);
    set_ax(error);
  }
};

// How a ROM service ended. `wait` means it cannot finish yet (INT 16h AH=00h with an empty
// buffer): the processor idles to the next event with interrupts enabled, as the BIOS does with
// STI and HLT, so the guest's own interrupt handlers run meanwhile, then repeats the same INT.
enum class ServiceResult { done, wait };

}  // namespace vpc::cpu
