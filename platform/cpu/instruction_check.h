// Instructions that the machine does not leave to the processor library: those a 486 refuses
// with an invalid opcode but which the library would translate wrongly or not at all (a LOCK
// prefix where none is allowed aborts its translator), and RDTSC, which the library answers from
// the host's clock where a run must repeat.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vpc::cpu {

enum class Special : uint8_t {
  none,
  invalid,  // the processor raises an invalid opcode here
  rdtsc,    // the machine answers from virtual time
};

// What the instruction at `code` is to the machine (at most `available` bytes are read);
// `code32` for a 32-bit code segment.
Special special_instruction(const uint8_t* code, std::size_t available, bool code32 = false);

}  // namespace vpc::cpu
