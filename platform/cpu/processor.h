// The x86 processor that runs DOS programs which are not built in: the library's core in 16-bit
// real mode over the machine's guest memory, run in slices up to the machine's next event, with
// the guest's INT n, hardware interrupts and port accesses reaching the same machine that the
// built-in programs use. BIOS and DOS services and the machine's events run between slices;
// inside the library's callbacks only port accesses reach the machine, and anything they throw
// is carried out of the library and thrown again after it has returned.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cpu/registers.h"

struct uc_struct;

namespace vpc {
class Machine;
}

namespace vpc::cpu {

// Why a guest program cannot go on. Thrown out of Processor::run.
struct GuestFault {
  std::string reason;           // "invalid opcode at 1234:0100", ...
  bool protected_mode = false;  // a program that a full emulator may still run
};

struct DecodedRun;
class CodePages;

class Processor {
 public:
  explicit Processor(Machine& machine);
  ~Processor();
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  // Runs guest code from the current registers. It ends only by an exception: the program's
  // exit (ProgramExit from a DOS service), the machine halting (MachineHalt) or a GuestFault.
  void run();
  // Guest memory as the library maps it: all rights, so that it follows the guest's stores into
  // code it has translated (memory it may not run has it asking first, in on_fetch).
  static constexpr uint32_t kGuestMemory = 7;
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
  bool available() const { return uc_ != nullptr; }

 private:
  enum class Stop { none, interrupt, fault, return_trap };
  static constexpr uint64_t kNoStop = 0xFFFFFFFFull;
  // The first vector that a 486 in real mode raises for nothing but an INT instruction (the
  // exceptions end at 11h; hardware requests are taken by the machine, never by the library).
  static constexpr uint8_t kFirstSoftwareOnly = 0x12;
  // The library keeps every translation until its buffer (1 GB in 2.0) is full, and code that
  // stores into itself is translated anew at each store: the engine is renewed between slices
  // once this many instructions were translated, which holds the buffer to some 20 MB.
  static constexpr uint64_t kTranslationsKept = 100'000;

  static void on_block(uc_struct* uc, uint64_t address, uint32_t size, void* self);
  static void on_interrupt(uc_struct* uc, uint32_t number, void* self);
  static uint32_t on_in(uc_struct* uc, uint32_t port, int size, void* self);
  static void on_out(uc_struct* uc, uint32_t port, int size, uint32_t value, void* self);
  static void on_edge(uc_struct* uc, void* current, void* previous, void* self);
  static bool on_fetch(uc_struct* uc, int type, uint64_t address, int size, int64_t value, void* self);

  // One pass of the loop: interrupts, a slice, what stopped it. False when a return trap of
  // call_interrupt was reached.
  bool slice();
  void charge();
  void anchor();
  // False when no request was taken because the guest's interrupt flag is clear, or the
  // instruction before it (STI, MOV SS, POP SS) holds interrupts off for one more instruction.
  bool take_hardware_interrupt();
  bool in_interrupt_shadow(uint32_t linear);
  void enter_interrupt(uint8_t vector, Registers& r);
  void enter_handler(uint32_t handler, Registers& r);
  bool handle_interrupt(uint8_t number);
  void service(uint8_t vector, bool in_stub);
  // The library is about to translate code at `address`: false refuses the instruction there.
  bool vet(uint32_t address);
  const uint8_t* code_at(uint32_t linear, std::size_t* available);
  // True where the INT n that the library reports at linear is no longer in memory.
  bool rewritten_int(uint32_t linear, uint8_t number);
  // After the library stopped on its own: a HLT, or an instruction the machine runs itself.
  void stopped_by_library(uint16_t cs, uint16_t ip);
  bool run_special(uint32_t linear);
  void halt(uint16_t cs, uint16_t ip);
  // Where the block that ran last began its last instruction.
  uint32_t last_instruction();
  void drop_translations(uint64_t start, uint64_t end);
  void drop_all_translations();
  // A handler called by the machine faulted: said on the screen, the vector given back.
  void resident_fault(uint8_t vector, uint32_t handler, const GuestFault& f);
  // A new engine over the machine's memory with the hooks set; nullptr where it cannot start.
  uc_struct* open_engine();
  void renew_engine();
  void map_memory();
  void map_high_memory();  // the 64 KB above 1 MB, as the A20 gate stands
  void map_video();
  [[noreturn]] void fault(const std::string& what, bool protected_mode = false);
  uint16_t reg16(int id);
  bool protected_mode();
  uint32_t linear_ip();

  Machine& m_;
  uc_struct* uc_ = nullptr;
  uint8_t* memory_ = nullptr;

  uint64_t executed_ = 0;
  uint64_t budget_end_ = 0;
  uint64_t anchor_executed_ = 0;
  Nanos anchor_time_ = 0;
  uint64_t serviced_at_ = 0;  // instructions at the last service: the guest's work since

  Stop stop_ = Stop::none;
  uint8_t interrupt_number_ = 0;
  std::exception_ptr deferred_;
  // How A0000h-BFFFFh is mapped: runs of the VGA's own memory, and runs decoded access by access.
  struct VideoRun {
    uint32_t start = 0, size = 0;
    uint8_t* direct = nullptr;
    bool operator==(const VideoRun&) const = default;
  };
  std::vector<VideoRun> video_runs_;
  uint32_t video_layout_ = ~0u;
  bool remap_pending_ = false;
  static constexpr uint32_t kHighMemory = 0x10000;
  uint32_t a20_mapped_ = ~0u;  // the gate's changes when the high memory was mapped
  std::vector<std::unique_ptr<DecodedRun>> decoded_runs_;
  int nesting_ = 0;
  uint32_t last_address_ = 0;
  // The last block run, to know the instruction before a slice's start.
  uint32_t last_block_ = ~0u, last_block_size_ = 0, last_block_count_ = 0;
  // Instructions a slice may run while an interrupt request waits for the flag: few at first,
  // so that the request is taken at the first block boundary where the flag is set.
  uint64_t waiting_stretch_ = 1;

  struct BlockCount {
    uint32_t address = ~0u;
    uint32_t size = 0;
    uint32_t count = 0;
    uint32_t special = ~0u;  // where the first instruction the machine runs itself is
  };
  BlockCount& block_count(uint64_t address, uint32_t size);
  uint32_t refused_block_ = ~0u;  // a block left unrun for that
  std::unique_ptr<std::array<BlockCount, 1 << 14>> block_counts_;

  // What the library translates: the instruction vetted last, the instructions translated since
  // the translations were last dropped, and the pages they came from.
  uint32_t vetted_start_ = ~0u, vetted_end_ = ~0u;
  bool vetted_refused_ = false;
  uint64_t translated_ = 0;
  std::unique_ptr<CodePages> code_pages_;
  // A refused instruction: the slices stop there, so that the machine runs it.
  uint64_t stop_at_ = kNoStop;
  uint32_t refused_ = ~0u;
  uint32_t rewritten_at_ = ~0u;  // the INT last run again as rewritten
  bool hook_stopped_ = false;    // the last slice was ended by a hook, not by the library
};

}  // namespace vpc::cpu
