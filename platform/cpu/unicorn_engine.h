// The processor core over Unicorn, which translates guest code into host code, in 16-bit real
// mode. It counts instructions a translated block at a time, so a run may finish the block its
// budget ends in; a block cut short by an exception is counted up to the instruction that raised
// it. Unicorn reports INT n and exceptions alike, so which one it was is read from the bytes
// before IP, as the processor does. After a load or store where no memory is mapped, Unicorn
// (2.0.1 and 2.1.1 alike) leaves IP at the start of the block, not on the instruction.
#pragma once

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
  bool interrupt_shadow() override;

  RunResult run(uint64_t budget) override;
  void stop() override;
  uint64_t instructions() const override { return executed_; }

  struct DeviceRun {
    MemoryDevice* device;
    uint32_t base;
  };

 private:
  struct Page {
    uint8_t* ram = nullptr;
    bool mapped = false;
  };

  static void on_block(uc_struct* uc, uint64_t address, uint32_t size, void* self);
  static void on_interrupt(uc_struct* uc, uint32_t number, void* self);
  static uint32_t on_in(uc_struct* uc, uint32_t port, int size, void* self);
  static void on_out(uc_struct* uc, uint32_t port, int size, uint32_t value, void* self);

  void release(uint32_t address, uint32_t size);
  void set_pages(uint32_t address, uint32_t size, uint8_t* ram);
  bool read_code(uint32_t linear, uint8_t* out, uint32_t bytes) const;
  uint32_t count(uint32_t linear, uint32_t bytes) const;
  uint32_t linear_ip();
  bool block_holds_interrupts(uint32_t at) const;
  void defer();

  uc_struct* uc_ = nullptr;
  PageTable<Page> pages_;
  std::map<uint32_t, std::unique_ptr<DeviceRun>> devices_;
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
};

}  // namespace vpc::cpu
