// What the interpreter core puts right of its library, and what it answers in its place: a
// REP string instruction counted a round at a time, shift counts as a 386 takes them, DAS, AAM
// and SAR by 1, IOPL, NT and AC as PUSHF, POPF and IRET keep them, a PC without a coprocessor,
// CPUID, and the model-specific registers.
#include <x86emu.h>

#include <algorithm>
#include <cstring>

#include "platform/cpu/x86emu_engine.h"

#undef u8
#undef u16
#undef u32
#undef u64
#undef s8
#undef s16
#undef s32
#undef s64

namespace vpc::cpu {

namespace {

constexpr uint32_t kPageSize = PageTable<int>::kPageSize;
constexpr uint32_t kIoplAndNt = 0x7000;
constexpr uint32_t kAlignmentCheck = 0x40000;

// Bytes of a ModRM operand from its first byte on: the byte itself, a SIB byte, a displacement.
uint32_t modrm_length(const uint8_t* code, bool address32) {
  const uint8_t modrm = code[0];
  const unsigned mod = modrm >> 6, rm = modrm & 7;
  if (mod == 3) return 1;
  if (!address32) {
    if (mod == 0) return rm == 6 ? 3 : 1;
    return mod == 1 ? 2 : 3;
  }
  uint32_t length = 1;
  if (rm == 4) {
    ++length;
    if (mod == 0 && (code[1] & 7) == 5) length += 4;
  }
  if (mod == 0 && rm == 5) length += 4;
  if (mod == 1) length += 1;
  if (mod == 2) length += 4;
  return length;
}

}  // namespace

uint8_t* X86emuEngine::stack_byte(uint32_t sp) {
  // Plain memory only: the card's memory as a stack is left alone.
  const uint32_t at = emu_->x86.R_SS_BASE + (sp & 0xFFFF);
  const Page* page = pages_.find(at);
  return page && page->ram ? page->ram + (at & (kPageSize - 1)) : nullptr;
}

void X86emuEngine::count_repeats() {
  // Called for every instruction that changed ECX. The library keeps the bytes of the
  // instruction it ran last until it fetches the next one.
  if (!have_last_) return;
  const auto& code = emu_->x86.instr_buf;
  bool address32 = ACC_D(emu_->x86.R_CS_ACC), repeat = false;
  unsigned at = 0;
  while (at < 15 && is_prefix(code[at])) {
    if (code[at] == 0x67) address32 = !address32;
    if (code[at] == 0xF2 || code[at] == 0xF3) repeat = true;
    ++at;
  }
  const uint8_t op = code[at];
  const bool string = (op >= 0x6C && op <= 0x6F) || (op >= 0xA4 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF);
  if (!repeat || !string) return;
  const uint32_t now = emu_->x86.R_ECX;
  const uint32_t rounds = address32 ? last_ecx_ - now : static_cast<uint16_t>(last_ecx_ - now);
  repeats_ += rounds;
  // The budget is in the same instructions.
  const uint64_t tsc = emu_->x86.R_TSC;
  emu_->max_instr = emu_->max_instr > tsc + rounds ? emu_->max_instr - rounds : std::max<uint64_t>(tsc, 1);
}

void X86emuEngine::restore_count() {
  if (!count_saved_) return;
  auto& x = emu_->x86;
  x.R_ECX = (x.R_ECX & ~0xFFu) | saved_cl_;
  count_saved_ = false;
}

void X86emuEngine::before_instruction() {
  // The instructions the library gets wrong, seen before it runs them. A 386 takes a shift or
  // rotate count from CL modulo 32, and an arithmetic shift right by the operand's width or more
  // leaves only sign bits; the library takes CL whole. The count it is given is CL as the 386
  // reads it, and CL is put back after the instruction. AAM, DAS, SAR by 1 and the FLAGS that
  // POPF and IRET load are put right after it.
  auto& x = emu_->x86;
  const uint32_t linear = x.R_CS_BASE + x.R_EIP;
  const Page* page = pages_.find(linear);
  const uint32_t offset = linear & (kPageSize - 1);
  const uint8_t* code = page && page->ram && offset <= kPageSize - 8 ? page->ram + offset : nullptr;
  uint8_t across[8] = {};
  if (!code) {
    // At a page's end, or not in plain memory: byte by byte, from plain memory only (a read of
    // the card's memory would load its latches).
    for (unsigned i = 0; i < sizeof across; ++i) {
      const Page* p = pages_.find(linear + i);
      if (!p || !p->ram) break;
      across[i] = p->ram[(linear + i) & (kPageSize - 1)];
    }
    code = across;
  }
  bool operand32 = ACC_D(x.R_CS_ACC);
  unsigned at = 0;
  while (at < 4 && is_prefix(code[at])) {
    if (code[at] == 0x66) operand32 = !operand32;
    ++at;
  }
  const uint8_t op = code[at];
  if ((op == 0x9C || op == 0x9D || op == 0xCF) && !(x.R_CR0 & 1)) {
    // PUSHF, POPF and IRET in real mode: a 386 keeps IOPL and NT as a program sets them, where
    // a 286 clears them, and a 486 keeps AC, where a 386 clears it: that is how a program tells
    // them apart, and the library keeps neither. What POPF and IRET pop is read here (for IRET
    // past IP and CS); what PUSHF pushed is put right after it.
    fix_wide_ = operand32;
    if (op == 0x9C) {
      pending_fix_ = Fix::pushed_flags;
      return;
    }
    const uint32_t sp = x.R_ESP + (op == 0xCF ? (operand32 ? 8 : 4) : 0);
    fix_flags_ = 0;
    for (uint32_t i = 0; i < (operand32 ? 3u : 2u); ++i)
      if (uint8_t* b = stack_byte(sp + i)) fix_flags_ |= static_cast<uint32_t>(*b) << (8 * i);
    pending_fix_ = Fix::popped_flags;
    return;
  }
  if (op == 0xD4 || op == 0x2F || ((op == 0xD0 || op == 0xD1) && ((code[at + 1] >> 3) & 7) == 7)) {
    pending_fix_ = op == 0xD4 ? Fix::aam : op == 0x2F ? Fix::das : Fix::sar_by_one;
    fix_al_ = static_cast<uint8_t>(x.R_EAX);
    fix_flags_ = x.R_EFLG;
    return;
  }
  const bool group2 = op == 0xD2 || op == 0xD3;
  const bool double_shift = op == 0x0F && (code[at + 1] == 0xA5 || code[at + 1] == 0xAD);
  if (!group2 && !double_shift) return;
  const uint8_t modrm = code[at + (double_shift ? 2 : 1)];
  if (group2 && op == 0xD2 && modrm == 0xC9) return;  // CL shifted by itself: nothing to put back
  const uint8_t cl = static_cast<uint8_t>(x.R_ECX), width = op == 0xD2 ? 8 : operand32 ? 32 : 16;
  uint8_t count = cl & 0x1F;
  if (group2 && ((modrm >> 3) & 7) == 7 && count >= width) count = static_cast<uint8_t>(width - 1);
  if (count == cl) return;
  saved_cl_ = cl;
  count_saved_ = true;
  x.R_ECX = (x.R_ECX & ~0xFFu) | count;
}

void X86emuEngine::apply_fix() {
  // What the library gets wrong of the instruction just run, put right from what it started with.
  auto& x = emu_->x86;
  const Fix fix = pending_fix_;
  pending_fix_ = Fix::none;
  const uint32_t kept = fix_wide_ ? kIoplAndNt | kAlignmentCheck : kIoplAndNt;
  if (fix == Fix::popped_flags) {
    x.R_EFLG = (x.R_EFLG & ~kept) | (fix_flags_ & kept);
    return;
  }
  if (fix == Fix::pushed_flags) {
    for (uint32_t i = 1; i < (fix_wide_ ? 3u : 2u); ++i) {
      const auto bits = static_cast<uint8_t>(kept >> (8 * i));
      if (uint8_t* b = stack_byte(x.R_ESP + i))
        *b = static_cast<uint8_t>((*b & ~bits) | ((x.R_EFLG >> (8 * i)) & bits));
    }
    return;
  }
  if (fix == Fix::sar_by_one) {
    x.R_EFLG &= ~0x0800u;  // a one-place arithmetic shift never overflows
    return;
  }
  uint8_t al = static_cast<uint8_t>(x.R_EAX);
  uint32_t flags = x.R_EFLG & ~0x00C4u;
  if (fix == Fix::das) {
    // From the AL and the carries it began with, as the 386 does.
    const bool old_carry = fix_flags_ & 0x0001;
    al = fix_al_;
    flags &= ~0x0011u;
    if ((al & 0x0F) > 9 || (fix_flags_ & 0x0010)) {
      if (old_carry || al < 6) flags |= 0x0001;
      al = static_cast<uint8_t>(al - 6);
      flags |= 0x0010;
    }
    if (fix_al_ > 0x99 || old_carry) {
      al = static_cast<uint8_t>(al - 0x60);
      flags |= 0x0001;
    }
    x.R_EAX = (x.R_EAX & ~0xFFu) | al;
  }
  if (al == 0) flags |= 0x0040;
  if (al & 0x80) flags |= 0x0080;
  if (!__builtin_parity(al)) flags |= 0x0004;
  x.R_EFLG = flags;
}

X86emuEngine::Escape X86emuEngine::coprocessor_instruction() {
  // As on a PC without a coprocessor, its control and store instructions (FNINIT, FNCLEX,
  // FNSTSW, FNSTCW, FNSTENV, FNSAVE) go by with nothing answering them: that is how a program
  // finds there is none. Any other one needs the coprocessor.
  auto& x = emu_->x86;
  const bool code32 = ACC_D(x.R_CS_ACC);
  bool address32 = code32;
  uint8_t code[16];
  if (read_code(x.R_CS_BASE + x.saved_eip, code, sizeof code) == 0) return Escape::none;
  unsigned at = 0;
  while (at < 8 && is_prefix(code[at])) {
    if (code[at] == 0x67) address32 = !address32;
    ++at;
  }
  const uint8_t op = code[at], modrm = code[at + 1];
  if (op < 0xD8 || op > 0xDF) return Escape::none;
  const unsigned reg = (modrm >> 3) & 7;
  const bool memory_operand = modrm < 0xC0;
  const bool control = (op == 0xDB && modrm >= 0xE0 && modrm <= 0xE4) || (op == 0xDF && modrm == 0xE0) ||
                       ((op == 0xD9 || op == 0xDD) && memory_operand && reg >= 6);
  if (!control) return Escape::needs_coprocessor;
  const uint32_t length = at + 1 + modrm_length(code + at + 1, address32);
  x.R_EIP = code32 ? x.saved_eip + length : (x.saved_eip + length) & 0xFFFF;
  return Escape::passed;
}

void X86emuEngine::on_cpuid(x86emu_s* emu) {
  // A 486 without a coprocessor: one leaf beyond the vendor's, no features.
  auto& x = emu->x86;
  const uint32_t leaf = x.R_EAX;
  x.R_EAX = x.R_EBX = x.R_ECX = x.R_EDX = 0;
  if (leaf == 0) {
    x.R_EAX = 1;
    std::memcpy(&x.R_EBX, "Genu", 4);
    std::memcpy(&x.R_EDX, "ineI", 4);
    std::memcpy(&x.R_ECX, "ntel", 4);
  } else if (leaf == 1) {
    x.R_EAX = 0x0423;  // family 4, model 2 (the 486 without its coprocessor), stepping 3
  }
}

void X86emuEngine::on_msr(x86emu_s* emu) {
  x86emu_intr_raise(emu, 6, INTR_TYPE_FAULT | INTR_MODE_RESTART, 0);
}

}  // namespace vpc::cpu
