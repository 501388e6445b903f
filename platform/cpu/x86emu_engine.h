// The processor core over libx86emu, an interpreter in portable C, for where code cannot be
// generated at run time (a browser page). Real and protected mode; the instruction count it
// keeps itself bounds each run exactly, and a REP string instruction counts one instruction more
// for each round, as a translating core counts it (a run may then end one instruction late).
//
// How it stands to a 486 with its coprocessor:
// - it has no x87. FNINIT, FNSTSW, FNSTCW and the other control and store instructions act as
//   on a PC without one (nothing answers), so a program that looks for a coprocessor finds none
//   and uses its own emulation; any other coprocessor instruction stops the run
//   (Fault::no_coprocessor, IP on it) rather than compute nothing.
// - CPUID answers as a 486 without a coprocessor. RDMSR and WRMSR are invalid opcodes, as on a
//   486 (the library's own pair would let the guest rewrite the instruction count).
// - the library takes a shift or rotate count from CL whole, and gets an arithmetic shift right
//   by the operand's width or more wrong: the count it is given is the 386's (CL modulo 32).
//   Its OF after SAR by 1, its DAS (which took the carry it had just set) and the flags of its
//   AAM are put right after the instruction.
// - BOUND and the 486's CMPXCHG and XADD, which the library does not know, are carried out
//   here (x86emu_ops.h). It has no MMX: an instruction it does not know stops the run as an
//   invalid opcode, with IP on it.
#pragma once

#include <cstdint>
#include <exception>

#include "platform/cpu/engine.h"
#include "platform/cpu/engine_pages.h"
#include "platform/cpu/x86emu_ops.h"

struct x86emu_s;

namespace vpc::cpu {

// An x86 prefix byte: segment override, operand or address size, LOCK, REP.
inline bool is_prefix(uint8_t b) {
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

class X86emuEngine final : public Engine {
 public:
  X86emuEngine();
  ~X86emuEngine() override;
  X86emuEngine(const X86emuEngine&) = delete;
  X86emuEngine& operator=(const X86emuEngine&) = delete;

  const char* name() const override { return "x86emu"; }
  bool available() const override { return emu_ != nullptr; }

  void map_ram(uint32_t address, uint32_t size, uint8_t* host) override;
  void map_device(uint32_t address, uint32_t size, MemoryDevice& device) override;
  void unmap(uint32_t address, uint32_t size) override;
  void set_port_handler(PortHandler* ports) override { ports_ = ports; }

  Registers registers() override;
  void set_registers(const Registers& r) override;
  uint32_t cr0() override;
  // Interrupts in protected mode are left to the translating core.
  bool raise(uint8_t, bool) override { return false; }
  bool takes_protected_mode_interrupts() const override { return false; }
  void reset_to_real_mode() override;
  unsigned code_at_ip(uint8_t* out, unsigned bytes) override;
  bool code32() override;
  bool interrupt_shadow() override;

  RunResult run(uint64_t budget) override;
  void stop() override;
  uint64_t instructions() const override;
  // The library has no x87: a program must find none, and use its own emulator.
  bool has_coprocessor() const override { return false; }

 private:
  struct Page {
    uint8_t* ram = nullptr;
    MemoryDevice* device = nullptr;
  };

  static unsigned on_memio(x86emu_s* emu, uint32_t address, uint32_t* value, unsigned type);
  static int on_interrupt(x86emu_s* emu, uint8_t vector, unsigned type);
  static int on_instruction(x86emu_s* emu);
  static void on_cpuid(x86emu_s* emu);
  static void on_msr(x86emu_s* emu);

  unsigned memory(uint32_t address, uint32_t* value, unsigned bytes, bool write, bool fetch);
  unsigned port(uint32_t port, uint32_t* value, unsigned bytes, bool write);
  void set_pages(uint32_t address, uint32_t size, Page page);
  enum class Escape { none, passed, needs_coprocessor };
  Escape coprocessor_instruction();
  unsigned read_code(uint32_t linear, uint8_t* out, unsigned bytes);
  void count_repeats();
  void before_instruction();
  // The instruction at CS:IP is one the processor carries out itself (instruction_check.h).
  bool special_next();
  void apply_fix();
  // The byte at SS:SP in real mode, where it is plain memory.
  uint8_t* stack_byte(uint32_t sp);
  void restore_count();
  void back_to_instruction();
  void end_run(StopReason reason);

  // The guest's memory for the instructions the engine carries out itself.
  struct Guest final : GuestAccess {
    explicit Guest(X86emuEngine* e) : engine(e) {}
    bool load(uint32_t linear, unsigned bytes, uint32_t& value) override;
    bool store(uint32_t linear, unsigned bytes, uint32_t value) override;
    X86emuEngine* engine;
  };

  x86emu_s* emu_ = nullptr;
  Guest guest_;
  PageTable<Page> pages_;
  PortHandler* ports_ = nullptr;
  bool running_ = false;
  RunResult result_;  // what ended the run, once something has
  bool ended_ = false;
  bool restarted_ = false;  // the last instruction raised an exception and did not complete
  bool shadow_ = false;
  // ECX before the instruction run last: a REP string instruction counts each round.
  uint32_t last_ecx_ = 0;
  bool have_last_ = false;
  uint64_t repeats_ = 0;
  uint8_t saved_cl_ = 0;  // CL as the guest set it, while the library shifts by less
  bool count_saved_ = false;
  // An instruction whose result the library gets wrong, and what it started from.
  enum class Fix { none, aam, das, sar_by_one, popped_flags, pushed_flags };
  Fix pending_fix_ = Fix::none;
  uint8_t fix_al_ = 0;
  uint32_t fix_flags_ = 0;
  bool fix_wide_ = false;   // the 32-bit form
  uint64_t total_ = 0;      // before this run
  uint64_t run_start_ = 0;  // the library's count when it began
  std::exception_ptr deferred_;
};

}  // namespace vpc::cpu
