// The extended memory manager a DOS of the period loads before anything else: found through
// INT 2Fh AX=4300h/4310h, called far at its entry point with the function in AH. It hands out
// blocks of the memory above the high memory area by handle, moves between them and
// conventional memory, and keeps the A20 gate. DOS holds the high memory area itself (loaded
// high), and there are no upper memory blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cpu/registers.h"

namespace vpc {
class ExtendedMemory;
}

namespace vpc::dos {

class Host;

class Xms {
 public:
  static constexpr uint32_t kHmaBytes = 0x10000;
  static constexpr int kHandles = 64;

  explicit Xms(Host& host) : host_(host) {}

  // Whether the driver is there: a machine with no memory past the high memory area has none.
  bool installed() const;
  // INT 2Fh AH=43h; false when the function is not the driver's.
  bool multiplex(cpu::Registers& r, uint16_t entry_segment, uint16_t entry_offset);
  // A far call to the entry point.
  void call(cpu::Registers& r);

 private:
  struct Block {
    uint32_t start = 0;  // from the start of extended memory
    uint32_t kb = 0;
    uint8_t locks = 0;
    bool used = false;
  };
  Block* block(uint16_t handle);
  uint32_t pool_end() const;
  // A place for `kb` KB, `except` a handle whose own room counts as free; ~0u when none.
  uint32_t find_room(uint32_t kb, const Block* except) const;
  uint32_t largest_free(const Block* except = nullptr) const;
  uint32_t total_free() const;
  int free_handles() const;

  void version(cpu::Registers& r);
  void a20(cpu::Registers& r);
  void query(cpu::Registers& r, bool wide);
  void allocate(cpu::Registers& r, uint32_t kb);
  void release(cpu::Registers& r);
  void move(cpu::Registers& r);
  void lock(cpu::Registers& r, bool lock);
  void info(cpu::Registers& r, bool wide);
  void reallocate(cpu::Registers& r, uint32_t kb);

  ExtendedMemory& memory() const;

  Host& host_;
  std::vector<Block> blocks_ = std::vector<Block>(kHandles);
  bool global_a20_ = false;
  uint32_t local_a20_ = 0;
};

}  // namespace vpc::dos
