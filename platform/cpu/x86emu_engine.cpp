/*
 * Runs guest code on libx86emu, whose callbacks find their way back to the engine through the
 * pointer kept in _private. run() clears the state of the run before, lets the library loop and
 * turns whatever ended the loop into a RunResult. In between, on_memio leads loads, stores and
 * port accesses to the page table or the port handler, while on_instruction and on_interrupt stand
 * around the instructions themselves. Early ends meet in end_run, where the first reason holds
 * unless a missing page replaces it. An exception thrown by a device or port handler waits in
 * deferred_ until run() has settled its counts.
 */
#include "platform/cpu/x86emu_engine.h"

#include <x86emu.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/cpu/instruction_check.h"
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

// memory() copies 1, 2 or 4 bytes to the start of a uint32_t, which is its low end only where the
// low byte comes first.
static_assert(std::endian::native == std::endian::little, "guest memory is copied as host words");

constexpr uint32_t kPageSize = PageTable<int>::kPageSize;

// Good only once the constructor has stored this in _private, which it does before it sets a
// handler.
X86emuEngine* owner(x86emu_s* emu) { return static_cast<X86emuEngine*>(emu->_private); }

std::string where(uint16_t cs, uint32_t ip) {
  // %04X pads but does not cut: a 32-bit IP can print eight digits, and 24 characters hold that
  // too.
  char text[24];
  std::snprintf(text, sizeof text, "%04X:%04X", cs, ip);
  return text;
}

}  // namespace

std::unique_ptr<Engine> make_x86emu_engine() { return std::make_unique<X86emuEngine>(); }

// True when each byte had a page. A missing one also ends a run in progress with
// Fault::unmapped_access, as the guest's own load would.
bool X86emuEngine::Guest::load(uint32_t linear, unsigned bytes, uint32_t& value) {
  return engine->memory(linear, &value, bytes, false, false) == 0;
}

bool X86emuEngine::Guest::store(uint32_t linear, unsigned bytes, uint32_t value) {
  return engine->memory(linear, &value, bytes, true, false) == 0;
}

X86emuEngine::X86emuEngine() : guest_(this) {
  // If this fails, emu_ stays null: available() says so, and the methods that need the library's
  // state test for it.
  emu_ = x86emu_new(0, 0);
  if (!emu_) return;
  emu_->_private = this;
  x86emu_set_memio_handler(emu_, &X86emuEngine::on_memio);
  x86emu_set_intr_handler(emu_, &X86emuEngine::on_interrupt);
  x86emu_set_code_handler(emu_, &X86emuEngine::on_instruction);
  x86emu_set_cpuid_handler(emu_, &X86emuEngine::on_cpuid);
  // Both directions share one handler, which raises vector 6 and so comes back through
  // on_interrupt.
  x86emu_set_rdmsr_handler(emu_, &X86emuEngine::on_msr);
  x86emu_set_wrmsr_handler(emu_, &X86emuEngine::on_msr);
}

X86emuEngine::~X86emuEngine() {
  if (emu_) x86emu_done(emu_);
}

// ---- memory and ports -------------------------------------------------------------------------

void X86emuEngine::set_pages(uint32_t address, uint32_t size, Page page) {
  // Counted in 64 bits, because a range may end at 4 GB: 0xFFFF0000 plus 0x10000 would be 0 in 32
  // bits and the loop would map nothing.
  for (uint64_t at = address; at < static_cast<uint64_t>(address) + size; at += kPageSize) {
    Page& slot = pages_.at(static_cast<uint32_t>(at));
    slot = page;
    // Each page keeps the host address of its own first byte, so an access adds only the offset in
    // the page. This counts on a page-aligned address. A device gets the full guest address
    // instead.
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

// The general path for an access of up to four bytes, low byte first. Returns 0 when every byte
// had a page and 1 otherwise; the bytes that had one are still read or written.
unsigned X86emuEngine::memory(uint32_t address, uint32_t* value, unsigned bytes, bool write, bool fetch) {
  const uint32_t offset = address & (kPageSize - 1);
  if (const Page* page = pages_.find(address)) {
    uint8_t* ram = page->ram;
    // Four bytes at kPageSize - 2 fail this test and go byte by byte, since the next guest page
    // may lie elsewhere in host memory.
    if (ram && offset + bytes <= kPageSize) {
      if (write) {
        std::memcpy(ram + offset, value, bytes);
      } else {
        *value = 0;
        // Fills only the low bytes; the zero stored first keeps the rest of the value from holding
        // old bits.
        std::memcpy(value, ram + offset, bytes);
      }
      return 0;
    }
  }
  // Across a page boundary, in a device, or where nothing is.
  uint32_t v = write ? *value : 0;
  bool missing = false;
  for (unsigned i = 0; i < bytes; ++i) {
    // Wraps in 32 bits, so the byte after 0xFFFFFFFF is looked up at address 0.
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
      if (deferred_) continue;  // the device threw: the run is over
      try {
        if (write)
          page->device->write(at, byte);
        else
          v |= static_cast<uint32_t>(page->device->read(at)) << (8 * i);
      } catch (...) {
        // While this is set, no further byte reaches a device and no access reaches the port
        // handler, until run() takes it out and throws it.
        deferred_ = std::current_exception();
        end_run(StopReason::stopped);
      }
    } else {
      missing = true;
      // A missing byte reads as FFh: a word whose low byte is 34h and whose high byte has no page
      // gives 0xFF34.
      if (!write) v |= 0xFFu << (8 * i);
    }
  }
  if (!write) *value = v;
  // Only the first fault of a run is recorded, and only while the library runs: read_code clears
  // running_ so that its looks at memory report nothing.
  if (missing && running_ && result_.fault == Fault::none) {
    // A fault outranks a stop asked for earlier in the same instruction.
    ended_ = false;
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
  // Four bytes stand apart because a 32-bit value cannot be shifted by 32; two bytes give 0xFFFF.
  const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
  // After a stop the instruction still runs to its end (every round of a REP OUTSB), as it
  // would on a core that stops between instructions.
  if (!ports_ || deferred_) {
    // All ones, as from a port that nothing answers.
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

namespace {

// A load or store of 1, 2 or 4 bytes, each size its own copy so that it is one move.
template <unsigned N>
void copy_in(uint8_t* ram, uint32_t* value, bool write) {
  // Works both ways despite its name: a write goes from value to ram, a read from ram to value
  // with the upper bytes cleared.
  if (write) {
    std::memcpy(ram, value, N);
  } else {
    *value = 0;
    std::memcpy(value, ram, N);
  }
}

}  // namespace

unsigned X86emuEngine::on_memio(x86emu_s* emu, uint32_t address, uint32_t* value, unsigned type) {
  X86emuEngine* self = owner(emu);
  // The library packs the width into the low byte of type and the kind of access into the bits
  // above it.
  const unsigned width = type & 0xFF;
  const unsigned bytes = width == X86EMU_MEMIO_16 ? 2 : width == X86EMU_MEMIO_32 ? 4 : 1;
  // The comparison below relies on the library numbering its memory kinds, read, write and
  // execute, before the two port kinds.
  const unsigned kind = type & ~0xFFu;
  // Plain memory within one page, most of what a guest does, without the general path.
  if (kind <= X86EMU_MEMIO_X && (address & (kPageSize - 1)) <= kPageSize - bytes) {
    const Page* page = self->pages_.find(address);
    if (page && page->ram) {
      uint8_t* ram = page->ram + (address & (kPageSize - 1));
      const bool write = kind == X86EMU_MEMIO_W;
      if (bytes == 1)
        copy_in<1>(ram, value, write);
      else if (bytes == 2)
        copy_in<2>(ram, value, write);
      else
        copy_in<4>(ram, value, write);
      return 0;
    }
  }
  // Left for here are ports, devices, missing pages and accesses across a page boundary.
  switch (kind) {
    case X86EMU_MEMIO_I: return self->port(address, value, bytes, false);
    case X86EMU_MEMIO_O: return self->port(address, value, bytes, true);
    case X86EMU_MEMIO_W: return self->memory(address, value, bytes, true, false);
    case X86EMU_MEMIO_X: return self->memory(address, value, bytes, false, true);
    default: return self->memory(address, value, bytes, false, false);
  }
}

// ---- what the library hands back --------------------------------------------------------------

void X86emuEngine::end_run(StopReason reason) {
  // The first reason stays, so a stop that comes later in the same instruction cannot hide an
  // interrupt or fault already recorded.
  if (ended_) return;
  ended_ = true;
  result_.reason = reason;
  if (running_) x86emu_stop(emu_);
}

// Acts on the run in progress: run() begins by clearing ended_ and result_.
void X86emuEngine::stop() { end_run(StopReason::stopped); }

uint64_t X86emuEngine::instructions() const {
  // During a run the library's count and the REP rounds are added to the finished total: 1000
  // before, a count gone from 50 to 80 and 7 rounds make 1037.
  return running_ ? total_ + (emu_->x86.R_TSC - run_start_) + repeats_ : total_;
}

unsigned X86emuEngine::read_code(uint32_t linear, uint8_t* out, unsigned bytes) {
  // Bytes of an instruction seen again; where it ends before a missing page, zeros follow.
  const bool was_running = running_;
  running_ = false;  // not the guest's own access: no fault
  unsigned got = 0;
  for (; got < bytes; ++got) {
    uint32_t b = 0;
    // Stops at the first byte without a page, so the count returned is the number of real bytes.
    if (memory(linear + got, &b, 1, false, true)) break;
    out[got] = static_cast<uint8_t>(b);
  }
  for (unsigned i = got; i < bytes; ++i) out[i] = 0;
  // Put back rather than set, since callers come both from inside a run and from between runs.
  running_ = was_running;
  return got;
}

int X86emuEngine::on_instruction(x86emu_s* emu) {
  X86emuEngine* self = owner(emu);
  auto& x = emu->x86;
  // Settles the instruction before, then prepares the next. The fix must come first, because
  // before_instruction reuses the same fields, and CL must be back before anything reads it as a
  // new shift count.
  if (self->pending_fix_ != Fix::none) self->apply_fix();
  self->restore_count();
  // A REP that made no round leaves ECX alone and has nothing to add. Other changes of ECX get
  // here too, a shift count put back among them, and count_repeats drops them by their opcode.
  if (x.R_ECX != self->last_ecx_) self->count_repeats();
  if (self->special_next()) {
    self->end_run(StopReason::special);
    return 1;  // not run: the processor carries it out
  }
  self->before_instruction();
  self->last_ecx_ = x.R_ECX;
  self->have_last_ = true;
  return 0;
}

bool X86emuEngine::special_next() {
  // Only an instruction that starts with a prefix, 0Fh or FFh can be one.
  const auto& x = emu_->x86;
  uint8_t code[15];
  // One byte is enough to turn most instructions away. Where there is no page, the library's own
  // fetch is left to report it.
  if (read_code(x.R_CS_BASE + x.R_EIP, code, 1) == 0) return false;
  if (code[0] != 0x0F && code[0] != 0xFF && !is_prefix(code[0])) return false;
  const unsigned got = read_code(x.R_CS_BASE + x.R_EIP, code, sizeof code);
  return special_instruction(code, got) != Special::none;
}

void X86emuEngine::back_to_instruction() {
  auto& x = emu_->x86;
  // CS is loaded only if it changed, which keeps its hidden base and limit where they were.
  if (x.R_CS != x.saved_cs) x86emu_set_seg_register(emu_, x.R_CS_SEL, x.saved_cs);
  x.R_EIP = x.saved_eip;
}

// Every path returns 1, which tells the library the event is dealt with: it does not go through
// the guest's vector table, and the caller of run() gets the vector instead.
int X86emuEngine::on_interrupt(x86emu_s* emu, uint8_t vector, unsigned type) {
  X86emuEngine* self = owner(emu);
  auto& x = emu->x86;
  if (self->ended_) return 1;
  const bool restart = type & INTR_MODE_RESTART;
  // An exception leaves the registers on the instruction that raised it, as a 386 does.
  if (restart) self->back_to_instruction();
  // An invalid opcode is tried in turn as an instruction the engine carries out, as a coprocessor
  // instruction, and only then reported. RDMSR and WRMSR arrive here as well.
  if (vector == 6 && (type & 0xFF) == INTR_TYPE_FAULT) {
    uint8_t code[16];
    self->read_code(x.R_CS_BASE + x.R_EIP, code, sizeof code);
    const Missing missing = run_missing_instruction(emu, code, self->guest_);
    if (missing == Missing::done) return 1;
    // Assumed not completed from here on, so run() takes it off the count; a coprocessor
    // instruction that passes sets this back.
    self->restarted_ = true;
    if (missing == Missing::out_of_range) {
      // BOUND outside its limits is exception 5, with IP still on the instruction.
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
  // INT n has completed when it gets here and counts as executed; a restartable exception has not.
  self->restarted_ = restart;
  self->result_.vector = vector;
  self->result_.software = (type & 0xFF) == INTR_TYPE_SOFT && !restart;
  self->end_run(StopReason::interrupt);
  return 1;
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
  // The shadow belongs to the instruction that follows STI or a load of SS. Once CS:IP is moved,
  // another instruction comes next.
  if (r.cs != x.R_CS || r.eip != x.R_EIP) shadow_ = false;
  x.R_EAX = r.eax, x.R_EBX = r.ebx, x.R_ECX = r.ecx, x.R_EDX = r.edx;
  x.R_ESI = r.esi, x.R_EDI = r.edi, x.R_EBP = r.ebp, x.R_ESP = r.esp;
  // Bit 1 of EFLAGS always reads as 1 on an x86.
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

void X86emuEngine::reset_to_real_mode() {
  if (!emu_) return;
  auto& x = emu_->x86;
  // Clears PE (bit 0) and PG (bit 31). This comes before the segments are loaded, since PE decides
  // how a selector is read.
  x.R_CR0 &= ~0x80000001u;
  x.R_IDT_BASE = 0;
  // 256 vectors of 4 bytes take 0x400 bytes, so the last valid offset is 0x3FF.
  x.R_IDT_LIMIT = 0x3FF;
  // Loaded again in real mode: a base from the selector and 64 KB.
  for (int i = 0; i < 6; ++i) x86emu_set_seg_register(emu_, x.seg + i, x.seg[i].sel);
}

unsigned X86emuEngine::code_at_ip(uint8_t* out, unsigned bytes) {
  return emu_ ? read_code(emu_->x86.R_CS_BASE + emu_->x86.R_EIP, out, bytes) : 0;
}

bool X86emuEngine::code32() { return emu_ && ACC_D(emu_->x86.seg[R_CS_INDEX].acc); }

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
  // The limit is a point on the library's running count, not a length: at 5000 with a budget of
  // 100 it is 5100. count_repeats brings it nearer for each REP round.
  emu_->max_instr = start + budget;
  running_ = true;
  const unsigned why = x86emu_run(emu_, X86EMU_RUN_MAX_INSTR);
  running_ = false;
  // No further on_instruction follows the last instruction, so its fix is applied here. It is
  // dropped where the instruction raised an exception or could not make its access, as there is no
  // result to put right.
  if (pending_fix_ != Fix::none && !restarted_ && result_.fault != Fault::unmapped_access) apply_fix();
  pending_fix_ = Fix::none;
  // Done however the run ended: the guest must not see the reduced shift count in CL.
  restore_count();
  if (x.R_ECX != last_ecx_) count_repeats();
  if (result_.fault == Fault::unmapped_access) {
    // The access could not be made: the program stops on the instruction that tried it.
    back_to_instruction();
    restarted_ = true;
  }
  RunResult r = result_;
  if (!ended_) {
    // Nothing called end_run, so the library stopped by itself; F4h as the last byte fetched is
    // HLT.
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
  // A count that rose by 10, with one REP MOVSB of 5 rounds among them, gives 15, or 14 if the
  // last instruction has to be run again.
  r.executed = x.R_TSC - start + repeats_ - (restarted_ ? 1 : 0);
  total_ += r.executed;
  // STI, MOV SS and POP SS hold interrupts off for one instruction more.
  shadow_ = false;
  if (r.reason == StopReason::budget && have_last_) {
    const auto& code = x.instr_buf;
    unsigned at = 0;
    while (at < 15 && is_prefix(code[at])) ++at;
    const uint8_t op = code[at];
    // STI, POP SS, and MOV to a segment register whose ModRM reg field is 2, which is SS: MOV
    // SS,AX has ModRM D0h, and (D0h >> 3) & 7 is 2.
    shadow_ = op == 0xFB || op == 0x17 || (op == 0x8E && ((code[at + 1] >> 3) & 7) == 2);
  }
  if (deferred_) {
    std::exception_ptr e = deferred_;
    // Cleared before the throw, or the next run would find its ports and devices shut off. The
    // totals are already up to date here.
    deferred_ = nullptr;
    std::rethrow_exception(e);
  }
  return r;
}

}  // namespace vpc::cpu
