// The instructions of a 486 that libx86emu does not know, carried out by the interpreter core
// when the library reports them as invalid opcodes: BOUND, CMPXCHG and XADD.
#pragma once

#include <cstdint>

struct x86emu_s;

namespace vpc::cpu {

// The guest's memory at linear addresses, as the core reaches it; false where nothing is.
class GuestAccess {
 public:
  virtual bool load(uint32_t linear, unsigned bytes, uint32_t& value) = 0;
  virtual bool store(uint32_t linear, unsigned bytes, uint32_t value) = 0;

 protected:
  ~GuestAccess() = default;
};

enum class Missing {
  unknown,      // not one of them: the opcode is invalid
  done,         // carried out; IP is after it
  out_of_range  // BOUND found the index outside its bounds: interrupt 5, IP on it
};

// Carries out the instruction whose bytes are `code` (at least 16 of them, from its first
// prefix on) on the registers in `emu`, whose CS:EIP is on it.
Missing run_missing_instruction(x86emu_s* emu, const uint8_t* code, GuestAccess& memory);

}  // namespace vpc::cpu
