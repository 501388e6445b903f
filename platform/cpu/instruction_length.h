// How many bytes an x86 instruction takes in a 16-bit or a 32-bit code segment (with the 386's
// operand and address size prefixes), so that the processor can charge virtual time per instruction while the
// library reports only whole translated blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vpc::cpu {

// The length of the instruction at `code` (at most `available` bytes are read); 1 for bytes
// that do not start a valid instruction, so that counting always moves on.
std::size_t instruction_length(const uint8_t* code, std::size_t available, bool code32 = false);

// Instructions in a block of `bytes` bytes starting at `code`.
uint32_t count_instructions(const uint8_t* code, std::size_t bytes);

}  // namespace vpc::cpu
