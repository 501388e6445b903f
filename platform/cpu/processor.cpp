#include "platform/cpu/processor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/cpu/engine_memory.h"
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

}  // namespace

Processor::Processor(Machine& machine) : m_(machine), memory_(machine.memory()) {
  engine_ = make_engine(machine.config().cpu);
  if (!engine_) engine_ = make_engine("");
  if (!engine_->available()) return;
  layout_ = std::make_unique<GuestMemory>(*engine_, memory_, m_.vga(), &m_.extended_memory());
  engine_->set_port_handler(&ports_);
}

Processor::~Processor() = default;

bool Processor::available() const { return engine_ && engine_->available(); }

bool Processor::protected_mode() { return engine_->cr0() & 1; }

void Processor::leave_protected_mode() {
  if (available() && protected_mode()) engine_->reset_to_real_mode();
}

Registers Processor::registers() {
  Registers r = engine_->registers();
  if (!protected_mode()) r.eip &= 0xFFFF;
  return r;
}

void Processor::set_registers(const Registers& r) { engine_->set_registers(r); }

// ---- time -------------------------------------------------------------------------------------

void Processor::anchor() {
  anchor_time_ = m_.now();
  anchor_executed_ = executed_;
}

void Processor::count_instructions() { executed_ = engine_->instructions() + carried_out_; }

void Processor::charge() {
  const uint64_t ran = executed_ - anchor_executed_;
  const Nanos t = anchor_time_ + static_cast<Nanos>(ran * 1'000'000 / m_.cycles_per_ms);
  m_.timeline().guest_worked(executed_ - serviced_at_);
  if (t > m_.now()) m_.advance_to(t);
}

// ---- ports ------------------------------------------------------------------------------------

uint32_t Processor::Ports::in(uint16_t port, int size) {
  p->count_instructions();
  p->charge();
  uint32_t value = 0;
  for (int i = 0; i < size; ++i)
    value |= static_cast<uint32_t>(p->m_.in(static_cast<uint16_t>(port + i))) << (8 * i);
  p->anchor();
  p->serviced_at_ = p->executed_;
  return value;
}

void Processor::Ports::out(uint16_t port, int size, uint32_t value) {
  p->count_instructions();
  p->charge();
  for (int i = 0; i < size; ++i)
    p->m_.out(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
  p->anchor();
  p->serviced_at_ = p->executed_;
  // The card now decodes memory accesses differently: the window is mapped anew before the
  // guest goes on.
  if (p->m_.vga().memory_layout() != p->video_layout_) p->engine_->stop();
  // The gate takes effect at the next access.
  p->layout_->follow_a20();
}

// ---- running// ---- running
// ----------------------------------------------------------------------------------

void Processor::fault(const std::string& what, bool protected_mode) {
  throw GuestFault{what, protected_mode};
}

void Processor::run() {
  if (!available()) fault("the processor library could not start");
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
  if (!available()) return;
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

bool Processor::take_hardware_interrupt() {
  const int line = m_.pics().pending();
  if (line < 0) return true;
  Registers r = registers();
  if (!(r.eflags & Registers::kInterrupt)) return false;
  if (engine_->interrupt_shadow()) return false;
  if (protected_mode()) {
    // The program's own IDT takes it, as the processor does.
    if (!engine_->raise(m_.pics().vector(line), true))
      protected_mode_fault("a hardware interrupt came in protected mode");
    m_.pics().acknowledge(line);
    return true;
  }
  m_.pics().acknowledge(line);
  enter_interrupt(m_.pics().vector(line), r);
  set_registers(r);
  return true;
}

bool Processor::slice() {
  const bool waiting = !take_hardware_interrupt();
  // The machine's interrupt flag is the guest's while it runs: polls that cannot succeed are
  // passed over only while no request can interrupt them.
  m_.timeline().set_interrupts(engine_->registers().eflags & Registers::kInterrupt);
  video_layout_ = m_.vga().memory_layout();
  layout_->follow_video();
  layout_->follow_a20();
  const Nanos room = std::max<Nanos>(m_.timeline().next_event() - m_.now(), 0);
  uint64_t budget =
      std::clamp<uint64_t>(static_cast<uint64_t>(room) * m_.cycles_per_ms / 1'000'000 + 1, 1, kMaxSlice);
  // A request waiting for the interrupt flag: the flag comes back with an IRET, STI or POPF, so
  // the guest runs a few instructions at a time until it is taken. The stretch grows while the
  // flag stays clear, so that code which runs long with interrupts off is not cut so fine.
  if (waiting) {
    budget = std::min(budget, waiting_stretch_);
    waiting_stretch_ = std::min<uint64_t>(waiting_stretch_ * 2, kMaxSlice);
  } else {
    waiting_stretch_ = 1;
  }
  anchor();
  const RunResult rr = engine_->run(budget);
  count_instructions();
  return slice_ended(rr);
}

bool Processor::slice_ended(const RunResult& rr) {
  const Registers now = registers();
  const auto now_cs = now.cs, now_ip = static_cast<uint16_t>(now.eip);
  last_address_ = static_cast<uint32_t>(now_cs) << 16 | now_ip;
  charge();
  switch (rr.reason) {
    case StopReason::budget:
    case StopReason::stopped: return true;
    case StopReason::interrupt: return handle_interrupt(rr.vector, rr.software);
    case StopReason::halted: halt(now_cs, now_ip); return true;
    case StopReason::special: run_special(); return true;
    case StopReason::fault: break;
  }
  switch (rr.fault) {
    case Fault::invalid_opcode:
      // The program's own handler where it has one, with IP on the instruction, as a 486 raises
      // the fault.
      if (protected_mode()) protected_mode_fault("invalid opcode");
      return handle_interrupt(6, false);
    // Where, with EIP whole in protected mode.
    case Fault::unmapped_fetch: fault("a jump into nowhere at " + here());
    case Fault::unmapped_access:
      fault((protected_mode() ? "memory the machine does not have used at "
                              : "memory beyond the first megabyte used at ") +
            here());
    case Fault::shut_down:
    case Fault::no_coprocessor:
    case Fault::other:
    case Fault::none: break;
  }
  fault(rr.detail.empty() ? "the processor stopped at " + where(now_cs, now_ip) : rr.detail);
}

void Processor::halt(uint16_t cs, uint16_t ip) {
  if (!(registers().eflags & Registers::kInterrupt))
    fault("the program halted the processor with interrupts off at " + where(cs, ip));
  // Asleep until an interrupt is taken: events come and go (the retrace, a key let go) without
  // waking the processor unless they raise a request that the controller passes on.
  while (m_.pics().pending() < 0) {
    if ((m_.pics().master().imr & 0xFF) == 0xFF)
      fault("the program halted the processor with every interrupt masked at " + where(cs, ip));
    m_.advance_to(std::max(m_.timeline().next_event(), m_.now() + 1));
  }
  anchor();
}

std::string Processor::here() {
  const Registers r = engine_->registers();
  if (!protected_mode()) return where(r.cs, static_cast<uint16_t>(r.eip));
  char text[24];
  std::snprintf(text, sizeof text, "%04X:%08X", r.cs, static_cast<unsigned>(r.eip));
  return text;
}

void Processor::protected_mode_fault(const std::string& what) {
  fault(what + " at " + here() +
            (engine_->takes_protected_mode_interrupts() ? "" : " (this processor core runs real mode only)"),
        true);
}

bool Processor::run_special() {
  uint8_t code[15];
  const std::size_t available = engine_->code_at_ip(code, sizeof code);
  if (!available) return false;
  const bool pm = protected_mode();
  Registers r = registers();
  switch (special_instruction(code, available, engine_->code32())) {
    case Special::none: return false;
    case Special::invalid:
      // In protected mode through the program's IDT.
      if (pm) {
        if (!engine_->raise(6, false)) protected_mode_fault("invalid opcode");
        return true;
      }
      if (m_.vectors().in_rom(6)) fault("invalid opcode at " + where(r.cs, static_cast<uint16_t>(r.eip)));
      // The program's own handler, with IP on the instruction, as a 486 raises the fault.
      enter_interrupt(6, r);
      break;
    case Special::rdtsc: {
      // Cycles of the processor's clock since power-on, from virtual time: a run repeats.
      const auto tsc = static_cast<uint64_t>(m_.now()) * m_.cycles_per_ms / 1'000'000;
      r.eax = static_cast<uint32_t>(tsc);
      r.edx = static_cast<uint32_t>(tsc >> 32);
      r.eip += static_cast<uint32_t>(instruction_length(code, available, engine_->code32()));
      if (!pm) r.eip &= 0xFFFF;
      ++carried_out_;
      count_instructions();
      break;
    }
  }
  set_registers(r);
  return true;
}

bool Processor::handle_interrupt(uint8_t number, bool software) {
  const Registers now = registers();
  const uint16_t cs = now.cs, ip = static_cast<uint16_t>(now.eip);
  // The translating core takes interrupts and exceptions in protected mode through the
  // program's own IDT; a core that stops on one cannot go on with the program.
  if (protected_mode()) {
    char text[64];
    std::snprintf(text, sizeof text, "interrupt %02Xh in protected mode", number);
    protected_mode_fault(text);
  }
  const uint32_t at = (static_cast<uint32_t>(cs) << 4) + ip;
  // An INT instruction leaves IP after itself; an exception leaves it on the faulting instruction.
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
          layout_->follow_a20();
          serviced_at_ = executed_;
          anchor();
          return true;
        }
      }
    }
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
  layout_->follow_a20();
  serviced_at_ = executed_;
  anchor();
}

bool Processor::has_coprocessor() const { return engine_ && engine_->has_coprocessor(); }

}  // namespace vpc::cpu
