// What the processor needs of an x86 core, whichever library runs the instructions: guest memory
// that is the machine's own buffers or is decoded access by access, the registers, a run bounded
// by an instruction count, and the guest's port accesses, interrupts and faults handed back to
// the processor. The processor does the rest (the vector table, the ROM's services, time). In
// protected mode the translating core takes interrupts and exceptions through the guest's IDT
// itself, as the processor does; the interrupts the machine raises are handed to it (raise).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cpu/registers.h"

namespace vpc::cpu {

// A range of guest memory that answers access by access (the VGA's planes, latches and write
// modes). Addresses are the guest's linear addresses.
class MemoryDevice {
 public:
  virtual uint8_t read(uint32_t address) = 0;
  virtual void write(uint32_t address, uint8_t value) = 0;

 protected:
  ~MemoryDevice() = default;
};

// Where the guest's IN and OUT go. Called from inside Engine::run, with the registers as they
// were before the instruction; a handler may call Engine::stop.
class PortHandler {
 public:
  virtual uint32_t in(uint16_t port, int size) = 0;
  virtual void out(uint16_t port, int size, uint32_t value) = 0;

 protected:
  ~PortHandler() = default;
};

enum class StopReason {
  budget,     // the instructions given to run have run
  stopped,    // Engine::stop from a port handler
  halted,     // HLT; the registers point after it
  interrupt,  // an INT instruction or an exception, not taken: the processor decides where it goes
  special,    // an instruction the processor carries out itself (instruction_check.h), IP on it
  fault,      // the core cannot go on with this program
};

enum class Fault {
  none,
  invalid_opcode,   // an instruction the core does not know (IP on it)
  no_coprocessor,   // an x87 instruction on a core without one (IP on it)
  unmapped_fetch,   // code from where no memory is mapped
  unmapped_access,  // data from or to where no memory is mapped
  shut_down,        // a fault while taking a double fault in protected mode (a triple fault)
  other,            // what the core's library reports otherwise (see detail)
};

struct RunResult {
  StopReason reason = StopReason::budget;
  uint64_t executed = 0;  // instructions this run completed
  // For an interrupt: its vector, and whether an INT n, INT3 or INTO raised it (IP after the
  // instruction) rather than an exception of the instruction (IP on it).
  uint8_t vector = 0;
  bool software = false;
  Fault fault = Fault::none;
  std::string detail;
};

class Engine {
 public:
  virtual ~Engine() = default;

  virtual const char* name() const = 0;
  // False where the core cannot run here (its library could not be opened).
  virtual bool available() const = 0;

  // Guest memory. Addresses and sizes are multiples of 4 KB. A range mapped again replaces
  // what was there; `host` must outlive the mapping.
  virtual void map_ram(uint32_t address, uint32_t size, uint8_t* host) = 0;
  virtual void map_device(uint32_t address, uint32_t size, MemoryDevice& device) = 0;
  virtual void unmap(uint32_t address, uint32_t size) = 0;

  virtual void set_port_handler(PortHandler* ports) = 0;

  virtual Registers registers() = 0;
  // Segment registers are loaded as the guest's MOV would in the mode the core is in.
  virtual void set_registers(const Registers& r) = 0;
  virtual uint32_t cr0() = 0;
  // Protected mode, where the guest's own IDT takes interrupts and exceptions: the next run
  // begins by taking a hardware interrupt with this vector through it (`hardware`, once the
  // interrupt flag allows), or by raising this exception on the instruction at CS:EIP. False
  // where the core does not take interrupts in protected mode.
  virtual bool raise(uint8_t vector, bool hardware) = 0;
  virtual bool takes_protected_mode_interrupts() const = 0;
  // The processor as the BIOS finds it after a reset: real mode, no paging, the real-mode vector
  // table, segments of 64 KB. For a program that ended in protected mode (a triple fault), so
  // that what runs next starts as DOS would have it.
  virtual void reset_to_real_mode() = 0;
  // The bytes at CS:EIP through the segment's base (and the page tables), as far as plain memory
  // goes, and whether the code segment is a 32-bit one.
  virtual unsigned code_at_ip(uint8_t* out, unsigned bytes) = 0;
  virtual bool code32() = 0;
  // The last instruction run (STI, MOV SS, POP SS) holds interrupts off for one more; false once
  // set_registers has moved CS:IP.
  virtual bool interrupt_shadow() = 0;

  // Runs from the current registers until `budget` instructions have run or something in
  // RunResult stops it. A core that runs whole translated blocks may finish the block the
  // budget ends in; `executed` is what ran either way. What a port handler or a memory device
  // throws ends the run and is thrown again from here, once the core has returned.
  virtual RunResult run(uint64_t budget) = 0;
  // Instructions this core has run in all, kept current during a run, so that a port handler
  // can tell how far the guest has come (a core that runs blocks counts the block in progress).
  virtual uint64_t instructions() const = 0;
  // From a port handler: the run ends once the instruction that called it (on a core that
  // runs blocks, its block) is complete.
  virtual void stop() = 0;
  // Whether the core runs x87 instructions: what the BIOS tells a program of the coprocessor.
  virtual bool has_coprocessor() const = 0;
};

// The interpreter core (libx86emu): portable C, so it runs in a browser page too.
std::unique_ptr<Engine> make_x86emu_engine();
// The translating core (Unicorn); not available where it cannot run (a browser page).
std::unique_ptr<Engine> make_unicorn_engine();
// The core named "x86emu" or "unicorn"; for "", the translating core where it can be opened and
// the interpreter elsewhere. nullptr for a name no core has.
std::unique_ptr<Engine> make_engine(std::string_view name);

}  // namespace vpc::cpu
