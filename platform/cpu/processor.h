// The x86 processor that runs DOS programs which are not built in: a core behind the engine seam
// (cpu/engine.h: Unicorn natively, the interpreter in the page or with --cpu=x86emu) over the
// machine's guest memory, run in slices up to the machine's next event, with the guest's INT n,
// hardware interrupts and port accesses reaching the same machine that the built-in programs
// use. BIOS and DOS services and the machine's events run between slices; inside a run only port
// accesses reach the machine, and anything they throw the core throws again once it returns.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cpu/engine.h"
#include "platform/cpu/registers.h"

namespace vpc {
class Machine;
}

namespace vpc::cpu {

// Why a guest program cannot go on. Thrown out of Processor::run.
struct GuestFault {
  std::string reason;           // "invalid opcode at 1234:0100", ...
  bool protected_mode = false;  // a program that a full emulator may still run
};

class Engine;
class GuestMemory;
struct RunResult;

class Processor {
 public:
  explicit Processor(Machine& machine);
  ~Processor();
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  // Runs guest code from the current registers. It ends only by an exception: the program's
  // exit (ProgramExit from a DOS service), the machine halting (MachineHalt) or a GuestFault.
  void run();
  // Runs a guest's handler for vector n (at segment << 16 | offset) as the processor takes an
  // interrupt, until its IRET comes back: how a built-in program or the machine calls a DOS
  // program's handler.
  void call_handler(uint8_t vector, uint32_t handler);

  Registers registers();
  void set_registers(const Registers& r);

  uint64_t instructions() const { return executed_; }
  // Where the guest was when it last stopped, segment << 16 | offset.
  uint32_t last_address() const { return last_address_; }
  // False where the emulator library could not be opened (not installed, or a browser page).
  bool available() const;
  // Whether the core has an x87, as the equipment word and a probe with FNINIT find it.
  bool has_coprocessor() const;
  // After a program that ended in protected mode (a triple fault ends one there): the processor
  // back in real mode, as a PC's reset leaves it, before anything else runs on it.
  void leave_protected_mode();

 private:
  // Where the guest's IN and OUT reach the machine, at the virtual time the guest has come to.
  struct Ports final : PortHandler {
    Processor* p;
    explicit Ports(Processor* processor) : p(processor) {}
    uint32_t in(uint16_t port, int size) override;
    void out(uint16_t port, int size, uint32_t value) override;
  };
  static constexpr uint32_t kNoSpecial = ~0u;

  // One pass of the loop: interrupts, a slice, what stopped it. False when a return trap of
  // call_interrupt was reached.
  bool slice();
  bool slice_ended(const RunResult& rr);
  void charge();
  void anchor();
  void count_instructions();
  // False when no request was taken because the guest's interrupt flag is clear, or the
  // instruction before it (STI, MOV SS, POP SS) holds interrupts off for one more instruction.
  bool take_hardware_interrupt();
  void enter_interrupt(uint8_t vector, Registers& r);
  void enter_handler(uint32_t handler, Registers& r);
  bool handle_interrupt(uint8_t number, bool software);
  void service(uint8_t vector, bool in_stub);
  bool run_special();
  // CS:IP, with the whole EIP in protected mode, for a message.
  std::string here();
  // Ends a program in protected mode with `what` and where, and, on a core that takes no
  // interrupts there, why it cannot go on.
  [[noreturn]] void protected_mode_fault(const std::string& what);
  void halt(uint16_t cs, uint16_t ip);
  // A handler called by the machine faulted: said on the screen, the vector given back.
  void resident_fault(uint8_t vector, uint32_t handler, const GuestFault& f);
  [[noreturn]] void fault(const std::string& what, bool protected_mode = false);
  bool protected_mode();

  Machine& m_;
  uint8_t* memory_ = nullptr;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<GuestMemory> layout_;
  Ports ports_{this};

  uint64_t executed_ = 0;
  uint64_t carried_out_ = 0;  // instructions the processor ran itself (RDTSC)
  uint64_t anchor_executed_ = 0;
  Nanos anchor_time_ = 0;
  uint64_t serviced_at_ = 0;     // instructions at the last service: the guest's work since
  uint32_t video_layout_ = ~0u;  // the card's layout the window was last mapped for
  int nesting_ = 0;
  uint32_t last_address_ = 0;
  // Instructions a slice may run while an interrupt request waits for the flag: few at first,
  // so that the request is taken at the first instruction where the flag is set.
  uint64_t waiting_stretch_ = 1;
};

}  // namespace vpc::cpu
