/*
 * Works out an instruction's length without decoding what it does: prefixes settle the operand and
 * address sizes, the opcode is looked up as a Shape, and the ModRM, displacement and immediate
 * bytes are added up. The result may exceed the bytes available, since a missing immediate is
 * counted but not read. count_instructions steps through a block by these lengths and relies on
 * each being at least 1.
 */
#include "platform/cpu/instruction_length.h"

namespace vpc::cpu {

namespace {

// What follows a one-byte opcode: a ModRM byte, and an immediate of 1 byte, 2 bytes, or the
// operand size ('z'); far pointers and ENTER are handled apart.
enum Imm : uint8_t { kNone = 0, kByte = 1, kWord = 2, kSize = 3 };
struct Shape {
  bool modrm;
  Imm imm;
};

Shape one_byte(uint8_t op) {
  // Below 40h the low three bits give the operand form: 05h has 5 there, the accumulator with an
  // operand-size immediate, so 3 bytes in 16-bit code.
  if (op < 0x40) {
    switch (op & 7) {
      case 0:
      case 1:
      case 2:
      case 3: return {true, kNone};
      case 4: return {false, kByte};
      case 5: return {false, kSize};
      default: return {false, kNone};
    }
  }
  if (op < 0x60) return {false, kNone};
  if (op >= 0x70 && op <= 0x7F) return {false, kByte};
  if (op >= 0xB0 && op <= 0xB7) return {false, kByte};
  if (op >= 0xB8 && op <= 0xBF) return {false, kSize};
  if (op >= 0xD8 && op <= 0xDF) return {true, kNone};
  switch (op) {
    case 0x62:
    case 0x63: return {true, kNone};
    case 0x68: return {false, kSize};
    case 0x69: return {true, kSize};
    case 0x6A: return {false, kByte};
    case 0x6B: return {true, kByte};
    case 0x80:
    case 0x82:
    case 0x83: return {true, kByte};
    case 0x81: return {true, kSize};
    case 0xA8: return {false, kByte};
    case 0xA9: return {false, kSize};
    case 0xC0:
    case 0xC1: return {true, kByte};
    case 0xC2:
    case 0xCA: return {false, kWord};
    case 0xC4:
    case 0xC5: return {true, kNone};
    case 0xC6: return {true, kByte};
    case 0xC7: return {true, kSize};
    case 0xCD: return {false, kByte};
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3: return {true, kNone};
    case 0xD4:
    case 0xD5: return {false, kByte};
    case 0xE0:
    case 0xE1:
    case 0xE2:
    case 0xE3:
    case 0xE4:
    case 0xE5:
    case 0xE6:
    case 0xE7:
    case 0xEB: return {false, kByte};
    case 0xE8:
    case 0xE9: return {false, kSize};
    case 0xF6:
    case 0xF7:
    case 0xFE:
    case 0xFF: return {true, kNone};
    default: break;
  }
  if (op >= 0x84 && op <= 0x8F) return {true, kNone};
  return {false, kNone};
}

Shape two_byte(uint8_t op) {
  if (op >= 0x80 && op <= 0x8F) return {false, kSize};
  switch (op) {
    case 0x06:
    case 0x08:
    case 0x09:
    case 0x0B:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA8:
    case 0xA9:
    case 0xAA: return {false, kNone};
    case 0xA4:
    case 0xAC:
    case 0xBA: return {true, kByte};
    default: break;
  }
  if (op >= 0xC8 && op <= 0xCF) return {false, kNone};
  return {true, kNone};
}

// Bytes of ModRM, SIB and displacement.
std::size_t modrm_length(const uint8_t* p, std::size_t available, bool address32) {
  if (available < 1) return 1;
  const uint8_t modrm = p[0];
  const uint8_t mod = modrm >> 6, rm = modrm & 7;
  if (mod == 3) return 1;
  if (!address32) {
    // Mod 0 with rm 6 is a bare 16-bit offset, not [BP]: 1 + 2 = 3 bytes.
    if (mod == 0) return rm == 6 ? 3 : 1;
    return mod == 1 ? 2 : 3;
  }
  std::size_t n = 1;
  if (rm == 4) {
    if (available < 2) return 2;
    const uint8_t sib = p[1];
    ++n;
    // Base 5 under mod 0 means a 32-bit displacement instead of a base register: ModRM, SIB and 4
    // bytes make 6.
    if (mod == 0 && (sib & 7) == 5) return n + 4;
  }
  if (mod == 0) return rm == 5 ? n + 4 : n;
  return mod == 1 ? n + 1 : n + 4;
}

}  // namespace

std::size_t instruction_length(const uint8_t* code, std::size_t available, bool code32) {
  // The prefixes choose the size the segment does not have.
  bool operand32 = code32, address32 = code32;
  std::size_t i = 0;
  // Stopping at 14 prefixes leaves one byte for the opcode within the 15 an x86 instruction may
  // take.
  for (; i < available && i < 14; ++i) {
    const uint8_t b = code[i];
    if (b == 0x66)
      operand32 = !code32;
    else if (b == 0x67)
      address32 = !code32;
    else if (!(b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0xF0 ||
               b == 0xF2 || b == 0xF3))
      break;
  }
  // Nothing but prefixes: they count as one instruction, and empty input as 1, so the caller still
  // advances.
  if (i >= available) return available ? available : 1;
  const uint8_t op = code[i++];
  const std::size_t size_imm = operand32 ? 4 : 2;
  Shape shape{};
  std::size_t extra = 0;
  if (op == 0x0F) {
    if (i >= available) return i;
    shape = two_byte(code[i++]);
  } else {
    shape = one_byte(op);
    // one_byte gives these opcodes neither ModRM nor immediate, so extra is all that follows: EAh
    // takes 1 + 2 + 2 = 5 bytes with 16-bit operands.
    if (op == 0x9A || op == 0xEA)
      extra = size_imm + 2;  // far pointer
    else if (op >= 0xA0 && op <= 0xA3)
      extra = address32 ? 4 : 2;  // memory offset
    else if (op == 0xC8)
      extra = 3;  // ENTER imm16, imm8
  }
  std::size_t length = i + extra;
  if (shape.modrm) {
    const uint8_t reg = i < available ? (code[i] >> 3) & 7 : 0;
    length += modrm_length(code + i, available - i, address32);
    // TEST r/m, imm is the only form of F6h/F7h with an immediate.
    if (op == 0xF6 && reg < 2) length += 1;
    // op is still 0Fh for two-byte opcodes, so their second byte cannot match here. F7h 06h in
    // 16-bit code takes 1 + 3 + 2 = 6 bytes.
    if (op == 0xF7 && reg < 2) length += size_imm;
  }
  switch (shape.imm) {
    case kByte: length += 1; break;
    case kWord: length += 2; break;
    case kSize: length += size_imm; break;
    case kNone: break;
  }
  return length;
}

uint32_t count_instructions(const uint8_t* code, std::size_t bytes) {
  uint32_t count = 0;
  std::size_t at = 0;
  // The last instruction counts even if its length runs past the block. B8 34 12 CD 21 gives
  // lengths 3 and 2, so the count is 2.
  while (at < bytes) {
    at += instruction_length(code + at, bytes - at);
    ++count;
  }
  return count ? count : 1;
}

}  // namespace vpc::cpu
