// The processor core over Unicorn, which translates guest code into host code. It counts
// instructions a translated block at a time, so a run may finish the block its budget ends in; a
// block cut short by an exception is counted up to the instruction that raised it. Unicorn
// reports INT n and exceptions alike, so which one it was is read from the bytes before IP. After
// a load or store where no memory is mapped, Unicorn (2.0.1 and 2.1.1 alike) leaves IP at the
// start of the block, not on the instruction.
//
// A block that holds an instruction the processor carries out itself (instruction_check.h) is
// left unrun and translated again to end before it, and the run ends there. Guest memory keeps
// every right, so that the library follows the guest's own stores into code it translated; the
// pages code was translated from are watched for what the machine writes into them between
// runs, and the library is renewed before its buffer of translations grows large.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>

#include "platform/cpu/engine.h"
#include "platform/cpu/engine_pages.h"

struct uc_struct;

namespace vpc::cpu {

class UnicornEngine final : public Engine {
 public:
  UnicornEngine();
  ~UnicornEngine() override;
  UnicornEngine(const UnicornEngine&) = delete;
  UnicornEngine& operator=(const UnicornEngine&) = delete;

  const char* name() const override { return "unicorn"; }
  bool available() const override { return uc_ != nullptr; }

  void map_ram(uint32_t address, uint32_t size, uint8_t* host) override;
  void map_device(uint32_t address, uint32_t size, MemoryDevice& device) override;
  void unmap(uint32_t address, uint32_t size) override;
  void set_port_handler(PortHandler* ports) override { ports_ = ports; }

  Registers registers() override;
  void set_registers(const Registers& r) override;
  uint32_t cr0() override;
  bool raise(uint8_t vector, bool hardware) override;
  bool takes_protected_mode_interrupts() const override { return true; }
  void reset_to_real_mode() override;
  unsigned code_at_ip(uint8_t* out, unsigned bytes) override;
  bool code32() override;
  bool interrupt_shadow() override;

  RunResult run(uint64_t budget) override;
  void stop() override;
  uint64_t instructions() const override { return executed_; }
  bool has_coprocessor() const override { return true; }

  struct DeviceRun {
    MemoryDevice* device;
    uint32_t base;
  };
  // The library keeps every translation until its buffer is full, and code that stores into
  // itself is translated anew at each store: the library is renewed between runs once this many
  // instructions were translated, which holds the buffer to some 20 MB.
  static constexpr uint64_t kTranslationsKept = 100'000;
  // The buffer itself is given this size (the library's own is 1 GB), so that translations the
  // count above does not see are flushed by the library long before they fill the host's memory.
  static constexpr uint32_t kTranslationBuffer = 32u << 20;

 private:
  struct Page {
    uint8_t* ram = nullptr;
    bool mapped = false;
    bool watched = false;  // a copy is kept of it (code_copies_)
  };
  // One mapping as it was asked for, to unmap it and to make it again in a renewed library.
  struct Mapping {
    uint32_t size = 0;
    uint8_t* host = nullptr;
    MemoryDevice* device = nullptr;
    std::unique_ptr<DeviceRun> run;
  };
  struct BlockCount {
    uint32_t address = ~0u;
    uint32_t size = 0;
    uint32_t count = 0;
    uint32_t special = ~0u;  // where the first instruction the processor carries out itself is
  };
  static constexpr uint32_t kNoStop = ~0u;
  // The first vector that a 486 in real mode raises for nothing but an INT instruction (the
  // exceptions end at 11h; hardware requests are taken by the processor, never by the library).
  static constexpr uint8_t kFirstSoftwareOnly = 0x12;

  static void on_block(uc_struct* uc, uint64_t address, uint32_t size, void* self);
  static void on_interrupt(uc_struct* uc, uint32_t number, void* self);
  static bool on_invalid(uc_struct* uc, void* self);
  static uint32_t on_in(uc_struct* uc, uint32_t port, int size, void* self);
  static void on_out(uc_struct* uc, uint32_t port, int size, uint32_t value, void* self);
  static void on_edge(uc_struct* uc, void* current, void* previous, void* self);

  uc_struct* open_library();
  void place(uint32_t start, Mapping& m);
  void add_mapping(uint32_t address, uint32_t size, uint8_t* host, MemoryDevice* device);
  void release(uint32_t address, uint32_t size);
  void set_pages(uint32_t address, uint32_t size, uint8_t* ram, bool mapped);
  unsigned read_code(uint32_t linear, uint8_t* out, unsigned bytes) const;
  BlockCount& block_count(uint32_t linear, uint32_t bytes);
  uint32_t count(uint32_t linear, uint32_t bytes) { return block_count(linear, bytes).count; }
  // What ran is counted up to `at` where it lies inside the block last entered (an exception
  // leaves IP on its instruction, in a block counted whole).
  void count_to(uint32_t at);
  // Where the page tables put a linear address (itself without paging); false where they map
  // nothing.
  bool physical_of(uint32_t linear, uint32_t* physical) const;
  // Where a run starts, as the library takes it (CS * 16 + EIP, in protected mode too), and
  // where the code at CS:EIP is (the segment's base + EIP), which block addresses are.
  uint32_t start_address();
  uint32_t linear_ip();
  bool protected_mode();
  // Where in the last block its last instruction begins (after its prefixes when `opcode`).
  bool last_in_block(uint32_t at, uint8_t* code, uint32_t* last);
  bool block_holds_interrupts(uint32_t at);
  bool block_ended_in_halt(uint32_t at);
  void defer();

  // Translations (unicorn_translation.cpp).
  static void size_translations(uc_struct* uc);
  void retranslated(uint32_t count);
  void watch(uint32_t page);
  void watch_code(uint32_t linear_page);
  void drop_changed_code();
  void drop_translations(uint32_t start, uint32_t end);
  void renew();
  bool replace_library();

  uc_struct* uc_ = nullptr;
  PageTable<Page> pages_;
  bool paging_ = false;  // code is read through the guest's page tables (CR0.PG at the run's start)
  bool raised_ = false;  // an interrupt is to be taken at the start of the next run
  std::map<uint32_t, Mapping> mappings_;  // by start
  PortHandler* ports_ = nullptr;

  uint64_t executed_ = 0;
  uint64_t budget_end_ = 0;
  bool stop_requested_ = false;
  bool interrupted_ = false;
  uint8_t interrupt_number_ = 0;
  // The last block entered, and what had run before it.
  uint32_t block_ = ~0u, block_size_ = 0;
  uint64_t before_block_ = 0;
  bool shadow_ = false;
  std::exception_ptr deferred_;
  std::unique_ptr<std::array<BlockCount, 1 << 14>> block_counts_;

  // What the library translates: the instructions translated since the library was renewed,
  // and a copy of each page as its code was first translated.
  uint32_t last_block_count_ = 0;
  uint32_t last_page_ = ~0u;  // the page of code watch() saw last
  uint64_t translated_ = 0;
  bool renew_due_ = false;
  std::map<uint32_t, std::unique_ptr<uint8_t[]>> code_copies_;  // by linear page
  // A refused instruction: runs stop there, so that the processor carries it out.
  uint32_t stop_at_ = kNoStop;
  uint32_t refused_ = ~0u;
  uint32_t refused_block_ = ~0u;  // a block left unrun for that
  // Where an INT written over was last run again from memory: once is enough, so that a vector the
  // library raises there for another reason can never hold the guest in place.
  uint32_t rerun_at_ = ~0u;
  // Runs the library from IP up to the budget; `began` is where the last try started.
  int run_library(uint32_t& began);  // the library's error code
};

}  // namespace vpc::cpu
