#include "platform/cpu/x86emu_engine.h"

#include <x86emu.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/cpu/x86emu_ops.h"

// The library's header names its integer types as macros; nothing below needs them.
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

static_assert(std::endian::native == std::endian::little, "guest memory is copied as host words");

constexpr uint32_t kPageSize = PageTable<int>::kPageSize;

X86emuEngine* owner(x86emu_s* emu) { return static_cast<X86emuEngine*>(emu->_private); }

std::string where(uint16_t cs, uint32_t ip) {
  char text[24];
  std::snprintf(text, sizeof text, "%04X:%04X", cs, ip);
  return text;
}

bool is_prefix(uint8_t b) {
  switch (b) {
    case 0x26:
    case 0x2E:
    case 0x36:
    case 0x3E:
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x67:
    case 0xF0:
    case 0xF2:
    case 0xF3: return true;
    default: return false;
  }
}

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

std::unique_ptr<Engine> make_x86emu_engine() { return std::make_unique<X86emuEngine>(); }

bool X86emuEngine::Guest::load(uint32_t linear, unsigned bytes, uint32_t& value) {
  return engine->memory(linear, &value, bytes, false, false) == 0;
}

bool X86emuEngine::Guest::store(uint32_t linear, unsigned bytes, uint32_t value) {
  return engine->memory(linear, &value, bytes, true, false) == 0;
}

X86emuEngine::X86emuEngine() : guest_(this) {
  emu_ = x86emu_new(0, 0);
  if (!emu_) return;
  emu_->_private = this;
  x86emu_set_memio_handler(emu_, &X86emuEngine::on_memio);
  x86emu_set_intr_handler(emu_, &X86emuEngine::on_interrupt);
  x86emu_set_code_handler(emu_, &X86emuEngine::on_instruction);
  x86emu_set_cpuid_handler(emu_, &X86emuEngine::on_cpuid);
  x86emu_set_rdmsr_handler(emu_, &X86emuEngine::on_msr);
  x86emu_set_wrmsr_handler(emu_, &X86emuEngine::on_msr);
}

X86emuEngine::~X86emuEngine() {
  if (emu_) x86emu_done(emu_);
}

// ---- memory and ports -------------------------------------------------------------------------

void X86emuEngine::set_pages(uint32_t address, uint32_t size, Page page) {
  for (uint64_t at = address; at < static_cast<uint64_t>(address) + size; at += kPageSize) {
    Page& slot = pages_.at(static_cast<uint32_t>(at));
    slot = page;
    if (page.ram) slot.ram = page.ram + (at - address);
  }
}

void X86emuEngine::map_ram(uint32_t address, uint32_t size, uint8_t* host) {
  set_pages(address, size, {host, nullptr});
}

void X86emuEngine::map_device(uint32_t address, uint32_t size, MemoryDevice& device) {
  set_pages(address, size, {nullptr, &device});
}

void X86emuEngine::unmap(uint32_t address, uint32_t size) { set_pages(address, size, {}); }

unsigned X86emuEngine::memory(uint32_t address, uint32_t* value, unsigned bytes, bool write, bool fetch) {
  const uint32_t offset = address & (kPageSize - 1);
  if (const Page* page = pages_.find(address)) {
    uint8_t* ram = page->ram;
    if (ram && offset + bytes <= kPageSize) {
      if (write) {
        std::memcpy(ram + offset, value, bytes);
      } else {
        *value = 0;
        std::memcpy(value, ram + offset, bytes);
      }
      return 0;
    }
  }
  // Across a page boundary, in a device, or where nothing is.
  uint32_t v = write ? *value : 0;
  bool missing = false;
  for (unsigned i = 0; i < bytes; ++i) {
    const uint32_t at = address + i;
    const Page* page = pages_.find(at);
    const uint32_t in_page = at & (kPageSize - 1);
    const uint8_t byte = static_cast<uint8_t>(v >> (8 * i));
    if (page && page->ram) {
      if (write)
        page->ram[in_page] = byte;
      else
        v |= static_cast<uint32_t>(page->ram[in_page]) << (8 * i);
    } else if (page && page->device) {
      if (ended_) continue;
      try {
        if (write)
          page->device->write(at, byte);
        else
          v |= static_cast<uint32_t>(page->device->read(at)) << (8 * i);
      } catch (...) {
        deferred_ = std::current_exception();
        end_run(StopReason::stopped);
      }
    } else {
      missing = true;
      if (!write) v |= 0xFFu << (8 * i);
    }
  }
  if (!write) *value = v;
  if (missing && running_ && !ended_) {
    result_.fault = fetch ? Fault::unmapped_fetch : Fault::unmapped_access;
    char text[48];
    std::snprintf(text, sizeof text, "%s %08X",
                  fetch   ? "code from"
                  : write ? "a store to"
                          : "a load from",
                  address);
    result_.detail = text;
    end_run(StopReason::fault);
  }
  return missing ? 1 : 0;
}

unsigned X86emuEngine::port(uint32_t port, uint32_t* value, unsigned bytes, bool write) {
  const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
  if (!ports_ || ended_) {
    if (!write) *value = mask;
    return 0;
  }
  try {
    if (write)
      ports_->out(static_cast<uint16_t>(port), static_cast<int>(bytes), *value & mask);
    else
      *value = ports_->in(static_cast<uint16_t>(port), static_cast<int>(bytes)) & mask;
  } catch (...) {
    // Nothing may unwind through the library's C frames: the run ends and run() throws it.
    if (!write) *value = mask;
    deferred_ = std::current_exception();
    end_run(StopReason::stopped);
  }
  return 0;
}

unsigned X86emuEngine::on_memio(x86emu_s* emu, uint32_t address, uint32_t* value, unsigned type) {
  X86emuEngine* self = owner(emu);
  const unsigned width = type & 0xFF;
  const unsigned bytes = width == X86EMU_MEMIO_16 ? 2 : width == X86EMU_MEMIO_32 ? 4 : 1;
  switch (type & ~0xFFu) {
    case X86EMU_MEMIO_I: return self->port(address, value, bytes, false);
    case X86EMU_MEMIO_O: return self->port(address, value, bytes, true);
    case X86EMU_MEMIO_W: return self->memory(address, value, bytes, true, false);
    case X86EMU_MEMIO_X: return self->memory(address, value, bytes, false, true);
    default: return self->memory(address, value, bytes, false, false);
  }
}

// ---- what the library hands back --------------------------------------------------------------

void X86emuEngine::end_run(StopReason reason) {
  if (ended_) return;
  ended_ = true;
  result_.reason = reason;
  if (running_) x86emu_stop(emu_);
}

void X86emuEngine::stop() { end_run(StopReason::stopped); }

uint64_t X86emuEngine::instructions() const {
  return running_ ? total_ + (emu_->x86.R_TSC - run_start_) + repeats_ : total_;
}

unsigned X86emuEngine::read_code(uint32_t linear, uint8_t* out, unsigned bytes) {
  // Bytes of an instruction seen again; where it ends before a missing page, zeros follow.
  const bool was_running = running_;
  running_ = false;  // not the guest's own access: no fault
  unsigned got = 0;
  for (; got < bytes; ++got) {
    uint32_t b = 0;
    if (memory(linear + got, &b, 1, false, true)) break;
    out[got] = static_cast<uint8_t>(b);
  }
  for (unsigned i = got; i < bytes; ++i) out[i] = 0;
  running_ = was_running;
  return got;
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
  // reads it, and CL is put back after the instruction. AAM, DAS and SAR by 1 are put right
  // after it.
  auto& x = emu_->x86;
  const uint32_t linear = x.R_CS_BASE + x.R_EIP;
  const Page* page = pages_.find(linear);
  const uint32_t offset = linear & (kPageSize - 1);
  if (!page || !page->ram || offset > kPageSize - 8) return;
  const uint8_t* code = page->ram + offset;
  bool operand32 = ACC_D(x.R_CS_ACC);
  unsigned at = 0;
  while (at < 4 && is_prefix(code[at])) {
    if (code[at] == 0x66) operand32 = !operand32;
    ++at;
  }
  const uint8_t op = code[at];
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

int X86emuEngine::on_instruction(x86emu_s* emu) {
  X86emuEngine* self = owner(emu);
  auto& x = emu->x86;
  if (self->pending_fix_ != Fix::none) self->apply_fix();
  self->restore_count();
  if (x.R_ECX != self->last_ecx_) self->count_repeats();
  self->before_instruction();
  self->last_ecx_ = x.R_ECX;
  self->have_last_ = true;
  return 0;
}

void X86emuEngine::back_to_instruction() {
  auto& x = emu_->x86;
  if (x.R_CS != x.saved_cs) x86emu_set_seg_register(emu_, x.R_CS_SEL, x.saved_cs);
  x.R_EIP = x.saved_eip;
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

int X86emuEngine::on_interrupt(x86emu_s* emu, uint8_t vector, unsigned type) {
  X86emuEngine* self = owner(emu);
  auto& x = emu->x86;
  if (self->ended_) return 1;
  const bool restart = type & INTR_MODE_RESTART;
  // An exception leaves the registers on the instruction that raised it, as a 386 does.
  if (restart) self->back_to_instruction();
  if (vector == 6 && (type & 0xFF) == INTR_TYPE_FAULT) {
    uint8_t code[16];
    self->read_code(x.R_CS_BASE + x.R_EIP, code, sizeof code);
    const Missing missing = run_missing_instruction(emu, code, self->guest_);
    if (missing == Missing::done) return 1;
    self->restarted_ = true;
    if (missing == Missing::out_of_range) {
      self->result_.vector = 5;
      self->end_run(StopReason::interrupt);
      return 1;
    }
    const Escape escape = self->coprocessor_instruction();
    if (escape == Escape::passed) {
      self->restarted_ = false;
      return 1;
    }
    if (escape == Escape::needs_coprocessor) {
      self->result_.fault = Fault::no_coprocessor;
      self->result_.vector = 7;
      self->result_.detail =
          "a coprocessor instruction at " + where(x.R_CS, x.R_EIP) + " (this processor has none)";
    } else {
      self->result_.fault = Fault::invalid_opcode;
      self->result_.vector = 6;
      self->result_.detail = "invalid opcode at " + where(x.R_CS, x.R_EIP);
    }
    self->end_run(StopReason::fault);
    return 1;
  }
  self->restarted_ = restart;
  self->result_.vector = vector;
  self->result_.software = (type & 0xFF) == INTR_TYPE_SOFT && !restart;
  self->end_run(StopReason::interrupt);
  return 1;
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

// ---- registers --------------------------------------------------------------------------------

Registers X86emuEngine::registers() {
  Registers r;
  if (!emu_) return r;
  const auto& x = emu_->x86;
  r.eax = x.R_EAX, r.ebx = x.R_EBX, r.ecx = x.R_ECX, r.edx = x.R_EDX;
  r.esi = x.R_ESI, r.edi = x.R_EDI, r.ebp = x.R_EBP, r.esp = x.R_ESP;
  r.eip = x.R_EIP, r.eflags = x.R_EFLG;
  r.cs = x.R_CS, r.ds = x.R_DS, r.es = x.R_ES, r.ss = x.R_SS, r.fs = x.R_FS, r.gs = x.R_GS;
  return r;
}

void X86emuEngine::set_registers(const Registers& r) {
  if (!emu_) return;
  auto& x = emu_->x86;
  if (r.cs != x.R_CS || r.eip != x.R_EIP) shadow_ = false;
  x.R_EAX = r.eax, x.R_EBX = r.ebx, x.R_ECX = r.ecx, x.R_EDX = r.edx;
  x.R_ESI = r.esi, x.R_EDI = r.edi, x.R_EBP = r.ebp, x.R_ESP = r.esp;
  x.R_EIP = r.eip, x.R_EFLG = r.eflags | 0x0002;
  // Only a changed selector is loaded, so that a segment's hidden base and limit stay as the
  // guest left them.
  const struct {
    sel_t* seg;
    uint16_t value;
  } segments[] = {{x.R_CS_SEL, r.cs}, {x.R_DS_SEL, r.ds}, {x.R_ES_SEL, r.es},
                  {x.R_SS_SEL, r.ss}, {x.R_FS_SEL, r.fs}, {x.R_GS_SEL, r.gs}};
  for (const auto& s : segments)
    if (s.seg->sel != s.value) x86emu_set_seg_register(emu_, s.seg, s.value);
}

uint32_t X86emuEngine::cr0() { return emu_ ? emu_->x86.R_CR0 : 0; }

bool X86emuEngine::interrupt_shadow() { return shadow_; }

// ---- running ----------------------------------------------------------------------------------

RunResult X86emuEngine::run(uint64_t budget) {
  RunResult none;
  if (!emu_) {
    none.reason = StopReason::fault;
    none.fault = Fault::other;
    none.detail = "the interpreter could not start";
    return none;
  }
  if (budget == 0) return none;
  auto& x = emu_->x86;
  result_ = {};
  ended_ = false;
  restarted_ = false;
  repeats_ = 0;
  have_last_ = false;
  last_ecx_ = x.R_ECX;
  const uint64_t start = x.R_TSC;
  run_start_ = start;
  emu_->max_instr = start + budget;
  running_ = true;
  const unsigned why = x86emu_run(emu_, X86EMU_RUN_MAX_INSTR);
  running_ = false;
  if (pending_fix_ != Fix::none && !restarted_ && result_.fault != Fault::unmapped_access) apply_fix();
  pending_fix_ = Fix::none;
  restore_count();
  if (x.R_ECX != last_ecx_) count_repeats();
  if (result_.fault == Fault::unmapped_access) {
    // The access could not be made: the program stops on the instruction that tried it.
    back_to_instruction();
    restarted_ = true;
  }
  RunResult r = result_;
  if (!ended_) {
    const bool halted = x.instr_len > 0 && x.instr_buf[x.instr_len - 1] == 0xF4;
    if (why & X86EMU_RUN_MAX_INSTR) {
      r.reason = StopReason::budget;
    } else if (halted) {
      r.reason = StopReason::halted;
    } else {
      r.reason = StopReason::fault;
      r.fault = Fault::other;
      r.detail = "the interpreter stopped at " + where(x.R_CS, x.R_EIP);
    }
  }
  r.executed = x.R_TSC - start + repeats_ - (restarted_ ? 1 : 0);
  total_ += r.executed;
  // STI, MOV SS and POP SS hold interrupts off for one instruction more.
  shadow_ = false;
  if (r.reason == StopReason::budget && have_last_) {
    const auto& code = x.instr_buf;
    unsigned at = 0;
    while (at < 15 && is_prefix(code[at])) ++at;
    const uint8_t op = code[at];
    shadow_ = op == 0xFB || op == 0x17 || (op == 0x8E && ((code[at + 1] >> 3) & 7) == 2);
  }
  if (deferred_) {
    std::exception_ptr e = deferred_;
    deferred_ = nullptr;
    std::rethrow_exception(e);
  }
  return r;
}

}  // namespace vpc::cpu
