#include "platform/cpu/instruction_check.h"

namespace vpc::cpu {

namespace {

bool is_prefix(uint8_t b) {
  return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0x66 ||
         b == 0x67 || b == 0xF0 || b == 0xF2 || b == 0xF3;
}

// Whether LOCK may stand before this instruction: the read-modify-write forms with a memory
// destination, as the 486 lists them.
bool lockable(bool two_byte, uint8_t op, uint8_t modrm) {
  const bool memory = (modrm >> 6) != 3;
  const uint8_t reg = (modrm >> 3) & 7;
  if (!memory) return false;
  if (!two_byte) {
    if (op < 0x38 && (op & 7) < 2) return true;  // ADD OR ADC SBB AND SUB XOR r/m, r
    switch (op) {
      case 0x80:
      case 0x81:
      case 0x82:
      case 0x83: return reg != 7;  // not CMP
      case 0x86:
      case 0x87: return true;  // XCHG
      case 0xF6:
      case 0xF7: return reg == 2 || reg == 3;  // NOT NEG
      case 0xFE:
      case 0xFF: return reg < 2;  // INC DEC
      default: return false;
    }
  }
  switch (op) {
    case 0xAB:
    case 0xB3:
    case 0xBB: return true;      // BTS BTR BTC r/m, r
    case 0xBA: return reg >= 5;  // BTS BTR BTC r/m, imm8
    case 0xB0:
    case 0xB1: return true;  // CMPXCHG
    case 0xC0:
    case 0xC1: return true;      // XADD
    case 0xC7: return reg == 1;  // CMPXCHG8B
    default: return false;
  }
}

}  // namespace

Special special_instruction(const uint8_t* code, std::size_t available, bool) {
  bool lock = false;
  std::size_t i = 0;
  while (i < available && i < 14 && is_prefix(code[i])) lock |= code[i++] == 0xF0;
  if (i >= available) return Special::none;
  bool two_byte = false;
  uint8_t op = code[i++];
  if (op == 0x0F) {
    if (i >= available) return Special::none;
    two_byte = true;
    op = code[i++];
    if (op == 0x31) return lock ? Special::invalid : Special::rdtsc;
  }
  const uint8_t modrm = i < available ? code[i] : 0;
  if (lock && !lockable(two_byte, op, modrm)) return Special::invalid;
  // A far call or jump needs its pointer in memory; a register operand is an invalid opcode.
  if (!two_byte && op == 0xFF && (modrm >> 6) == 3 && (((modrm >> 3) & 7) == 3 || ((modrm >> 3) & 7) == 5))
    return Special::invalid;
  return Special::none;
}

}  // namespace vpc::cpu
