#include "platform/cpu/processor.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/cpu/code_pages.h"
#include "platform/cpu/instruction_check.h"
#include "platform/cpu/instruction_length.h"
#include "platform/cpu/rom.h"
#include "platform/cpu/services.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace vpc::cpu {

namespace {

constexpr uint32_t kFlagsKept = 0x08D5;  // CF PF AF ZF SF OF: what a service returns in FLAGS
constexpr uint32_t kTrap = 0x0100;
constexpr uint64_t kMaxSlice = 250'000;  // instructions: 10 ms at the default rate
std::string where(uint16_t cs, uint16_t ip) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", cs, ip);
  return text;
}

constexpr int kRegisterIds[] = {UC_X86_REG_EAX, UC_X86_REG_EBX,    UC_X86_REG_ECX, UC_X86_REG_EDX,
                                UC_X86_REG_ESI, UC_X86_REG_EDI,    UC_X86_REG_EBP, UC_X86_REG_ESP,
                                UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_CS,  UC_X86_REG_DS,
                                UC_X86_REG_ES,  UC_X86_REG_SS,     UC_X86_REG_FS,  UC_X86_REG_GS};
constexpr int kRegisterCount = sizeof kRegisterIds / sizeof kRegisterIds[0];

}  // namespace

Processor::Processor(Machine& machine) : m_(machine), memory_(machine.memory()) {
  block_counts_ = std::make_unique<std::array<BlockCount, 1 << 14>>();
  code_pages_ = std::make_unique<CodePages>(memory_, Machine::kMemoryBytes);
  uc_ = open_engine();
}

Processor::~Processor() {
  if (uc_) uc_close(uc_);
}

void Processor::map_memory() {
  // Conventional memory, the monochrome window and the ROM area are the machine's memory as it
  // is; the video windows follow the VGA; extended memory follows, its first 64 KB behind the
  // A20 gate.
  uc_mem_map_ptr(uc_, 0x00000, 0xA0000, kGuestMemory, memory_);
  uc_mem_map_ptr(uc_, 0xC0000, 0x40000, kGuestMemory, memory_ + 0xC0000);
  ExtendedMemory& high = m_.extended_memory();
  if (high.size() > kHighMemory)
    uc_mem_map_ptr(uc_, 0x110000, high.size() - kHighMemory, kGuestMemory, high.bytes() + kHighMemory);
  a20_mapped_ = ~0u;
  map_high_memory();
  const Vga::Mapping lfb = m_.vga().linear_frame_buffer();  // the card's memory, high up
  uc_mem_map_ptr(uc_, lfb.address, lfb.bytes, kGuestMemory, lfb.host);
  map_video();
}

void Processor::map_high_memory() {
  ExtendedMemory& high = m_.extended_memory();
  if (a20_mapped_ == high.a20_changes()) return;
  if (a20_mapped_ != ~0u) uc_mem_unmap(uc_, ExtendedMemory::kStart, kHighMemory);
  a20_mapped_ = high.a20_changes();
  // With the gate closed the 64 KB above 1 MB are the first 64 KB again.
  const bool open = high.a20() && high.size() >= kHighMemory;
  uc_mem_map_ptr(uc_, ExtendedMemory::kStart, kHighMemory, kGuestMemory, open ? high.bytes() : memory_);
}

// A run of the video window decoded by the card; the library reports offsets from its start.
struct DecodedRun {
  Vga* vga;
  uint32_t base;
};

namespace {
uint64_t video_read(uc_struct*, uint64_t offset, unsigned size, void* run) {
  auto* r = static_cast<DecodedRun*>(run);
  uint64_t v = 0;
  for (unsigned i = 0; i < size; ++i)
    v |= static_cast<uint64_t>(r->vga->cpu_read(static_cast<uint32_t>(r->base + offset + i))) << (8 * i);
  return v;
}
void video_write(uc_struct*, uint64_t offset, unsigned size, uint64_t value, void* run) {
  auto* r = static_cast<DecodedRun*>(run);
  for (unsigned i = 0; i < size; ++i)
    r->vga->cpu_write(static_cast<uint32_t>(r->base + offset + i), static_cast<uint8_t>(value >> (8 * i)));
}
}  // namespace

void Processor::map_video() {
  // Where the VGA passes plain loads and stores straight to its memory (the text window, the
  // chain-4 frame buffer), that memory is guest memory as it is; elsewhere every access goes
  // through the card's decoding (map mask, latches, write modes).
  Vga& vga = m_.vga();
  if (vga.memory_layout() == video_layout_) return;
  video_layout_ = vga.memory_layout();
  std::vector<VideoRun> runs;
  for (uint32_t page = 0xA0000; page < 0xC0000; page += 0x1000) {
    uint32_t bytes = 0;
    uint8_t* direct = vga.direct_window(page, &bytes);
    if (direct && bytes < 0x1000) direct = nullptr;
    if (!runs.empty()) {
      VideoRun& last = runs.back();
      const bool joins = direct ? last.direct && last.direct + last.size == direct : !last.direct;
      if (joins) {
        last.size += 0x1000;
        continue;
      }
    }
    runs.push_back({page, 0x1000, direct});
  }
  if (runs == video_runs_) return;
  for (const VideoRun& r : video_runs_) uc_mem_unmap(uc_, r.start, r.size);
  video_runs_ = runs;
  decoded_runs_.clear();
  for (const VideoRun& r : video_runs_) {
    if (r.direct) {
      uc_mem_map_ptr(uc_, r.start, r.size, kGuestMemory, r.direct);
    } else {
      decoded_runs_.push_back(std::make_unique<DecodedRun>(DecodedRun{&vga, r.start}));
      uc_mmio_map(uc_, r.start, r.size, &video_read, decoded_runs_.back().get(), &video_write,
                  decoded_runs_.back().get());
    }
  }
}

bool Processor::protected_mode() {
  uint32_t cr0 = 0;
  uc_reg_read(uc_, UC_X86_REG_CR0, &cr0);
  return cr0 & 1;
}

uint16_t Processor::reg16(int id) {
  uint32_t v = 0;
  uc_reg_read(uc_, id, &v);
  return static_cast<uint16_t>(v);
}

uint32_t Processor::linear_ip() {
  return (static_cast<uint32_t>(reg16(UC_X86_REG_CS)) << 4) + reg16(UC_X86_REG_IP);
}

Registers Processor::registers() {
  Registers r;
  uint32_t values[kRegisterCount] = {};
  void* ptrs[kRegisterCount];
  for (int i = 0; i < kRegisterCount; ++i) ptrs[i] = &values[i];
  uc_reg_read_batch(uc_, const_cast<int*>(kRegisterIds), ptrs, kRegisterCount);
  r.eax = values[0], r.ebx = values[1], r.ecx = values[2], r.edx = values[3];
  r.esi = values[4], r.edi = values[5], r.ebp = values[6], r.esp = values[7];
  r.eip = values[8] & 0xFFFF, r.eflags = values[9];
  r.cs = static_cast<uint16_t>(values[10]), r.ds = static_cast<uint16_t>(values[11]);
  r.es = static_cast<uint16_t>(values[12]), r.ss = static_cast<uint16_t>(values[13]);
  r.fs = static_cast<uint16_t>(values[14]), r.gs = static_cast<uint16_t>(values[15]);
  return r;
}

void Processor::set_registers(const Registers& r) {
  uint32_t values[kRegisterCount] = {
      r.eax, r.ebx, r.ecx, r.edx, r.esi, r.edi, r.ebp, r.esp, r.eip, r.eflags | 0x0002,
      r.cs,  r.ds,  r.es,  r.ss,  r.fs,  r.gs};
  void* ptrs[kRegisterCount];
  for (int i = 0; i < kRegisterCount; ++i) ptrs[i] = &values[i];
  uc_reg_write_batch(uc_, const_cast<int*>(kRegisterIds), ptrs, kRegisterCount);
}

// ---- time -------------------------------------------------------------------------------------

void Processor::anchor() {
  anchor_time_ = m_.now();
  anchor_executed_ = executed_;
}

void Processor::charge() {
  const uint64_t ran = executed_ - anchor_executed_;
  const Nanos t = anchor_time_ + static_cast<Nanos>(ran * 1'000'000 / m_.cycles_per_ms);
  m_.timeline().guest_worked(executed_ - serviced_at_);
  if (t > m_.now()) m_.advance_to(t);
}

Processor::BlockCount& Processor::block_count(uint64_t address, uint32_t size) {
  BlockCount& c = (*block_counts_)[(address ^ (address >> 14)) & ((1 << 14) - 1)];
  if (c.address == address && c.size == size) return c;
  uint32_t at = static_cast<uint32_t>(address);
  if (at >= 0x100000 && at < 0x110000) at -= 0x100000;
  c = {static_cast<uint32_t>(address), size, 1, ~0u};
  if (at >= Machine::kMemoryBytes || size > Machine::kMemoryBytes - at) return c;
  c.count = 0;
  // The instructions one by one, and the first that the machine runs itself.
  for (uint32_t offset = 0; offset < size; ++c.count) {
    const uint8_t* code = memory_ + at + offset;
    const std::size_t left = std::min<std::size_t>(size - offset, 15);
    if (c.special == ~0u && special_instruction(code, left) != Special::none) c.special = offset;
    offset += static_cast<uint32_t>(instruction_length(code, left));
  }
  if (!c.count) c.count = 1;
  return c;
}

void Processor::on_block(uc_struct* uc, uint64_t address, uint32_t size, void* self) {
  // Stopping here leaves the block unrun, with IP at its start; a stop from anywhere inside an
  // instruction would run it again.
  auto* p = static_cast<Processor*>(self);
  if (p->executed_ >= p->budget_end_ || p->remap_pending_ || p->translated_ >= kTranslationsKept) {
    p->hook_stopped_ = true;
    uc_emu_stop(uc);
    return;
  }
  const BlockCount& c = p->block_count(address, size);
  if (c.special != ~0u) {
    // An instruction the machine runs itself (one the library translates in a way a run
    // cannot repeat): the block is left unrun, and translated again to end before it.
    p->refused_ = static_cast<uint32_t>(address) + c.special;
    p->refused_block_ = static_cast<uint32_t>(address);
    p->hook_stopped_ = true;
    uc_emu_stop(uc);
    return;
  }
  p->executed_ += c.count;
  // A block that starts inside the one before, or where it started but shorter, follows a store
  // into translated code: the library threw the block away and translates it again.
  if (address >= p->last_block_ && address < uint64_t{p->last_block_} + p->last_block_size_ &&
      !(address == p->last_block_ && size == p->last_block_size_))
    p->translated_ += c.count + p->last_block_count_;
  p->last_block_count_ = c.count;
  if (address < 0xA0000 || (address >= 0xC0000 && address < Machine::kMemoryBytes))
    p->code_pages_->translated(static_cast<uint32_t>(address));
  p->last_block_ = static_cast<uint32_t>(address);
  p->last_block_size_ = size;
}

void Processor::on_interrupt(uc_struct* uc, uint32_t number, void* self) {
  auto* p = static_cast<Processor*>(self);
  p->hook_stopped_ = true;
  p->stop_ = Stop::interrupt;
  p->interrupt_number_ = static_cast<uint8_t>(number);
  uc_emu_stop(uc);
}

uint32_t Processor::on_in(uc_struct* uc, uint32_t port, int size, void* self) {
  auto* p = static_cast<Processor*>(self);
  uint32_t value = 0xFFFFFFFFu;
  if (p->deferred_) return value;
  try {
    p->charge();
    value = 0;
    for (int i = 0; i < size; ++i)
      value |= static_cast<uint32_t>(p->m_.in(static_cast<uint16_t>(port + i))) << (8 * i);
    p->anchor();
    p->serviced_at_ = p->executed_;
  } catch (...) {
    p->deferred_ = std::current_exception();
    p->hook_stopped_ = true;
    uc_emu_stop(uc);
  }
  return value;
}

void Processor::on_out(uc_struct* uc, uint32_t port, int size, uint32_t value, void* self) {
  auto* p = static_cast<Processor*>(self);
  if (p->deferred_) return;
  try {
    p->charge();
    for (int i = 0; i < size; ++i)
      p->m_.out(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
    p->anchor();
    p->serviced_at_ = p->executed_;
    // The card now decodes memory accesses differently: the window is mapped anew before the
    // next block.
    if (p->m_.vga().memory_layout() != p->video_layout_) p->remap_pending_ = true;
    // The gate takes effect at the next access, in this block too.
    if (p->m_.extended_memory().a20_changes() != p->a20_mapped_) p->map_high_memory();
  } catch (...) {
    p->deferred_ = std::current_exception();
    p->hook_stopped_ = true;
    uc_emu_stop(uc);
  }
}

// ---- running ----------------------------------------------------------------------------------

void Processor::fault(const std::string& what, bool protected_mode) {
  throw GuestFault{what, protected_mode};
}

void Processor::run() {
  if (!uc_) fault("the processor library could not start");
  const bool was_active = m_.guest_active();
  m_.set_guest_active(true);
  try {
    while (slice()) {
    }
  } catch (...) {
    m_.set_guest_active(was_active);
    throw;
  }
  m_.set_guest_active(was_active);
}

void Processor::call_handler(uint8_t vector, uint32_t handler) {
  if (!uc_) return;
  const Registers saved = registers();
  Registers r = saved;
  // Returning from the handler lands on the ROM's trap, which hands control back here.
  r.cs = kRomSegment;
  r.eip = kReturnTrap;
  enter_handler(handler, r);
  set_registers(r);
  ++nesting_;
  const bool was_active = m_.guest_active();
  m_.set_guest_active(true);
  try {
    while (slice()) {
    }
  } catch (const GuestFault& f) {
    --nesting_;
    m_.set_guest_active(was_active);
    set_registers(saved);
    // A handler left behind by a program that has ended (or whose memory is now another's):
    // the caller, a built-in program or the machine, goes on without it.
    if (m_.dos().process() && m_.dos().process()->guest) throw;
    resident_fault(vector, handler, f);
    return;
  } catch (...) {
    --nesting_;
    m_.set_guest_active(was_active);
    throw;
  }
  --nesting_;
  m_.set_guest_active(was_active);
  set_registers(saved);
}

void Processor::resident_fault(uint8_t vector, uint32_t handler, const GuestFault& f) {
  char text[96];
  std::snprintf(text, sizeof text, "INT %02Xh handler at %s", vector,
                where(static_cast<uint16_t>(handler >> 16), static_cast<uint16_t>(handler)).c_str());
  m_.trace({m_.now(), "fault", {{"program", std::string(text)}, {"reason", f.reason}}});
  const std::string line =
      std::string("\r\n") + text + ": " + f.reason + ", the vector was given back to the BIOS\r\n";
  for (char c : line) m_.console().write(static_cast<uint8_t>(c));
  m_.vectors().set_guest(vector, kRomSegment, power_on_offset(vector));
  // The request it was serving would otherwise stay in service and hold off every line below it.
  if ((vector >= 0x08 && vector < 0x10) || (vector >= 0x70 && vector < 0x78))
    m_.pics().end_unhandled((vector & 7) | (vector >= 0x70 ? 8 : 0));
}

void Processor::enter_interrupt(uint8_t vector, Registers& r) {
  enter_handler(m_.vectors().guest(vector), r);
}

void Processor::enter_handler(uint32_t target, Registers& r) {
  // FLAGS, CS and IP onto the stack, IF and TF cleared, CS:IP from the vector table.
  auto push = [&](uint16_t v) {
    r.esp = (r.esp & 0xFFFF0000u) | static_cast<uint16_t>(r.esp - 2);
    const uint32_t at = (static_cast<uint32_t>(r.ss) << 4) + static_cast<uint16_t>(r.esp);
    memory_[at & 0xFFFFF] = v & 0xFF;
    memory_[(at + 1) & 0xFFFFF] = v >> 8;
  };
  push(static_cast<uint16_t>(r.eflags));
  push(r.cs);
  push(static_cast<uint16_t>(r.eip));
  r.eflags &= ~(Registers::kInterrupt | kTrap);
  r.cs = static_cast<uint16_t>(target >> 16);
  r.eip = target & 0xFFFF;
}

bool Processor::in_interrupt_shadow(uint32_t linear) {
  // A block ends after STI, MOV SS and POP SS; a slice that starts right after such a block
  // starts on the instruction that the processor still runs with interrupts held off.
  if (last_block_ == ~0u || last_block_ + last_block_size_ != linear || last_block_size_ > 0x1000)
    return false;
  uint32_t at = last_block_, last = at;
  const uint32_t end = at + last_block_size_;
  while (at < end) {
    last = at;
    at +=
        static_cast<uint32_t>(instruction_length(memory_ + (at & 0xFFFFF), std::min<uint32_t>(end - at, 15)));
  }
  auto byte = [&](uint32_t a) { return memory_[a & 0xFFFFF]; };
  while (last < end) {
    const uint8_t b = byte(last);
    if (b != 0x26 && b != 0x2E && b != 0x36 && b != 0x3E && b != 0x64 && b != 0x65 && b != 0x66 && b != 0x67)
      break;
    ++last;
  }
  const uint8_t op = byte(last);
  return op == 0xFB || op == 0x17 || (op == 0x8E && ((byte(last + 1) >> 3) & 7) == 2);
}

bool Processor::take_hardware_interrupt() {
  const int line = m_.pics().pending();
  if (line < 0) return true;
  Registers r = registers();
  if (!(r.eflags & Registers::kInterrupt)) return false;
  if (protected_mode())
    fault("a hardware interrupt came in protected mode at " + where(r.cs, static_cast<uint16_t>(r.eip)),
          true);
  if (in_interrupt_shadow((static_cast<uint32_t>(r.cs) << 4) + static_cast<uint16_t>(r.eip))) return false;
  m_.pics().acknowledge(line);
  enter_interrupt(m_.pics().vector(line), r);
  set_registers(r);
  return true;
}

bool Processor::slice() {
  const bool waiting = !take_hardware_interrupt();
  remap_pending_ = false;
  map_video();
  map_high_memory();
  // What the machine wrote into code pages since the guest last ran is not what was translated.
  code_pages_->changed([this](uint32_t start, uint32_t end) { drop_translations(start, end); });
  if (translated_ >= kTranslationsKept) drop_all_translations();
  const Nanos room = std::max<Nanos>(m_.timeline().next_event() - m_.now(), 0);
  uint64_t budget =
      std::clamp<uint64_t>(static_cast<uint64_t>(room) * m_.cycles_per_ms / 1'000'000 + 1, 1, kMaxSlice);
  // A request waiting for the interrupt flag: the flag comes back with an IRET, STI or POPF, each
  // of which ends a block, so the guest runs a block or so at a time until it is taken. The
  // stretch grows while the flag stays clear, so that code which runs long with interrupts off
  // is not run a block at a time.
  if (waiting) {
    budget = std::min(budget, waiting_stretch_);
    waiting_stretch_ = std::min<uint64_t>(waiting_stretch_ * 2, kMaxSlice);
  } else {
    waiting_stretch_ = 1;
  }
  anchor();
  budget_end_ = executed_ + budget;
  stop_ = Stop::none;
  hook_stopped_ = false;
  const uint16_t cs = reg16(UC_X86_REG_CS);
  uint32_t eip = 0;
  uc_reg_read(uc_, UC_X86_REG_EIP, &eip);
  // The library takes the start as CS * 16 + EIP, in protected mode too, and keeps CS as it
  // stands (with what its descriptor gave it).
  const uc_err err = uc_emu_start(uc_, (static_cast<uint64_t>(cs) << 4) + eip, stop_at_, 0, 0);
  const uint16_t now_cs = reg16(UC_X86_REG_CS), now_ip = reg16(UC_X86_REG_IP);
  last_address_ = static_cast<uint32_t>(now_cs) << 16 | now_ip;
  if (deferred_) {
    std::exception_ptr e = deferred_;
    deferred_ = nullptr;
    std::rethrow_exception(e);
  }
  charge();
  if (err == UC_ERR_FETCH_PROT && refused_ != ~0u) {
    // The library was about to translate an instruction that the machine runs itself: what it
    // made of the block is dropped, and the guest runs up to that instruction.
    drop_translations(refused_, refused_ + 1);
    stop_at_ = refused_;
    return true;
  }
  if (err != UC_ERR_OK) {
    switch (err) {
      case UC_ERR_INSN_INVALID: fault("invalid opcode at " + where(now_cs, now_ip));
      case UC_ERR_FETCH_UNMAPPED:
      case UC_ERR_FETCH_PROT: fault("a jump into nowhere at " + where(now_cs, now_ip));
      case UC_ERR_READ_UNMAPPED:
      case UC_ERR_WRITE_UNMAPPED: fault("memory beyond the first megabyte used at " + where(now_cs, now_ip));
      default: fault(std::string(uc_strerror(err)) + " at " + where(now_cs, now_ip));
    }
  }
  if (stop_ == Stop::interrupt) return handle_interrupt(interrupt_number_);
  if (refused_block_ != ~0u) {
    drop_translations(refused_block_, refused_block_ + 1);
    refused_block_ = ~0u;
    stop_at_ = refused_;
    return true;
  }
  if (!hook_stopped_) stopped_by_library(now_cs, now_ip);
  return true;
}

bool Processor::handle_interrupt(uint8_t number) {
  const uint16_t cs = reg16(UC_X86_REG_CS), ip = reg16(UC_X86_REG_IP);
  // The program's own tables take interrupts and exceptions in protected mode; the machine does
  // not go through them yet.
  if (protected_mode()) {
    char text[64];
    std::snprintf(text, sizeof text, "interrupt %02Xh in protected mode at %04X:%08X", number, cs,
                  static_cast<unsigned>(registers().eip));
    fault(text, true);
  }
  const uint32_t at = (static_cast<uint32_t>(cs) << 4) + ip;
  // An INT instruction leaves IP after itself; an exception leaves it on the faulting instruction.
  const bool software = (memory_[(at - 2) & 0xFFFFF] == 0xCD && memory_[(at - 1) & 0xFFFFF] == number) ||
                        (number == 3 && memory_[(at - 1) & 0xFFFFF] == 0xCC) ||
                        (number == 4 && memory_[(at - 1) & 0xFFFFF] == 0xCE);
  if (software) rewritten_at_ = ~0u;
  if (software && memory_[(at - 2) & 0xFFFFF] == 0xCD) {
    if (auto trap = rom_trap(at - 2)) {
      switch (trap->kind) {
        case TrapKind::return_to_machine:
          if (nesting_ > 0) return false;
          fault("a return into the ROM at " + where(cs, ip));
        case TrapKind::tick:
          m_.count_tick();
          anchor();
          return true;
        case TrapKind::service: service(trap->vector, true); return true;
        case TrapKind::xms: {  // a far call, no flags on the stack
          Registers r = registers();
          dos::xms_call(m_, r);
          set_registers(r);
          if (m_.extended_memory().a20_changes() != a20_mapped_) map_high_memory();
          serviced_at_ = executed_;
          anchor();
          return true;
        }
      }
    }
  }
  if (!software && number >= kFirstSoftwareOnly && rewritten_int(at - 2, number)) {
    // Nothing but INT n raises this vector in real mode, yet no INT n stands before IP: the
    // library ran what it had translated of an INT that a handler has since written over (an
    // arithmetic emulator turns its INT 34h-3Dh into the coprocessor's instructions and returns
    // onto them). What stands there now runs instead.
    drop_translations(at - 2, at);
    Registers r = registers();
    r.eip = (r.eip - 2) & 0xFFFF;
    set_registers(r);
    return true;
  }
  if (!software) {
    // A fault the program has no handler of its own for ends it.
    if (number == 6 && m_.vectors().in_rom(6)) fault("invalid opcode at " + where(cs, ip));
    if (number == 13 || number == 12) fault("a protection fault in real mode at " + where(cs, ip));
  }
  if (m_.vectors().in_rom(number) && m_.host_vector(number).handler == nullptr) {
    // Straight to the ROM's service, as if through its stub.
    service(number, false);
    return true;
  }
  Registers r = registers();
  enter_interrupt(number, r);
  set_registers(r);
  return true;
}

bool Processor::rewritten_int(uint32_t linear, uint8_t number) {
  std::size_t available = 0;
  const uint8_t* code = code_at(linear, &available);
  // Where the bytes cannot be seen, or the same place comes back at once, the interrupt is
  // taken as it came rather than run again for ever.
  if (!code || available < 2 || (code[0] == 0xCD && code[1] == number) || linear == rewritten_at_) {
    rewritten_at_ = ~0u;
    return false;
  }
  rewritten_at_ = linear;
  return true;
}

void Processor::service(uint8_t vector, bool in_stub) {
  Registers r = registers();
  const pc::Vector& host = m_.host_vector(vector);
  if (host.handler) {
    // A built-in program's handler, reached by a guest through the ROM.
    m_.call_vector(host);
    anchor();
    return;
  }
  const Service s = rom_service(vector);
  ServiceResult result = ServiceResult::done;
  if (s) result = s(m_, r);
  if (result == ServiceResult::wait) {
    // Back to the INT with interrupts enabled, as the BIOS waits with STI and HLT; it runs again
    // once the next event is over.
    Registers again = registers();
    again.eip = (again.eip - 2) & 0xFFFF;
    again.eflags |= Registers::kInterrupt;
    set_registers(again);
    m_.wait_idle();
    serviced_at_ = executed_;
    anchor();
    return;
  }
  if (in_stub) {
    // The IRET after the stub's trap takes FLAGS from the stack: the results go there.
    const uint32_t at = (static_cast<uint32_t>(r.ss) << 4) + static_cast<uint16_t>(r.esp + 4);
    uint16_t stacked = static_cast<uint16_t>(memory_[at & 0xFFFFF] | memory_[(at + 1) & 0xFFFFF] << 8);
    stacked = static_cast<uint16_t>((stacked & ~kFlagsKept) | (r.eflags & kFlagsKept));
    memory_[at & 0xFFFFF] = stacked & 0xFF;
    memory_[(at + 1) & 0xFFFFF] = stacked >> 8;
  }
  set_registers(r);
  // A service that moved the A20 gate (INT 15h 24xxh, the XMS driver) moves it for the next access.
  if (m_.extended_memory().a20_changes() != a20_mapped_) map_high_memory();
  serviced_at_ = executed_;
  anchor();
}

}  // namespace vpc::cpu
