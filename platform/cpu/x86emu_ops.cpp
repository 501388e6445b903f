/*
 * Carries out BOUND, CMPXCHG and XADD from their instruction bytes, working directly on the
 * library's registers. run_missing_instruction reads the prefixes, recognises the opcode, has
 * decode find the operand and passes it to out_of_bounds or exchange. Guest memory is reached only
 * through GuestAccess. EIP moves on only when the instruction is done; for any other answer it
 * stays where it was, so the caller can report the instruction or try it as something else.
 */
#include "platform/cpu/x86emu_ops.h"

#include <x86emu.h>

#undef u8
#undef u16
#undef u32
#undef u64
#undef s8
#undef s16
#undef s32
#undef s64

namespace vpc::cpu {

namespace {

constexpr uint32_t kArithmeticFlags = 0x08D5;  // CF PF AF ZF SF OF

// 32 bits stand apart because shifting a 32-bit 1 by 32 is undefined.
uint32_t mask_of(unsigned bits) { return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// The flags of a + b, or of a - b, in `bits` bits.
uint32_t arithmetic_flags(uint32_t a, uint32_t b, bool subtract, unsigned bits) {
  // Kept in 64 bits so that the carry out of a 32-bit sum is still there to test. In 8 bits, F0h +
  // 20h gives 110h: carry set, result 10h.
  const uint64_t mask = mask_of(bits), sign = 1ull << (bits - 1);
  const uint64_t wide = subtract ? (a & mask) - (b & mask) : (a & mask) + (b & mask);
  const uint64_t result = wide & mask;
  uint32_t flags = 0;
  // A subtraction borrows when a is below b, unsigned; an addition carries into the bit just above
  // the operand.
  if (subtract ? (a & mask) < (b & mask) : (wide >> bits) & 1) flags |= 0x0001;
  // PF looks at the low byte alone, whatever the width, and is set for an even number of ones.
  if (!__builtin_parity(static_cast<uint32_t>(result & 0xFF))) flags |= 0x0004;
  // This bit of a ^ b ^ result is the carry or borrow into bit 4: 0Fh + 01h = 10h sets it.
  if ((a ^ b ^ result) & 0x10) flags |= 0x0010;
  if (result == 0) flags |= 0x0040;
  if (result & sign) flags |= 0x0080;
  // An addition overflows when both operands share a sign the result lacks, a subtraction when the
  // operands differ in sign and the result differs from a: 80h - 01h = 7Fh.
  const uint64_t overflow = subtract ? (a ^ b) & (a ^ result) : ~(a ^ b) & (a ^ result);
  if (overflow & sign) flags |= 0x0800;
  return flags;
}

// A general register by its number in ModRM (EAX ECX EDX EBX ESP EBP ESI EDI; for bytes AL CL
// DL BL AH CH DH BH).
struct GeneralRegisters {
  // A reference, so that set() changes the guest's registers themselves.
  x86emu_regs_t& x;
  uint32_t& full(unsigned n) {
    switch (n & 7) {
      case 0: return x.R_EAX;
      case 1: return x.R_ECX;
      case 2: return x.R_EDX;
      case 3: return x.R_EBX;
      case 4: return x.R_ESP;
      case 5: return x.R_EBP;
      case 6: return x.R_ESI;
      default: return x.R_EDI;
    }
  }
  uint32_t get(unsigned n, unsigned bits) {
    // Byte registers 4 to 7 are bits 8 to 15 of registers 0 to 3: number 4 is AH, not part of ESP.
    if (bits == 8) return n < 4 ? full(n) & 0xFF : (full(n - 4) >> 8) & 0xFF;
    return full(n) & mask_of(bits);
  }
  void set(unsigned n, unsigned bits, uint32_t v) {
    if (bits == 8 && n >= 4) {
      full(n - 4) = (full(n - 4) & ~0xFF00u) | (v & 0xFF) << 8;
      return;
    }
    const uint32_t mask = mask_of(bits);
    // A narrow write leaves the rest alone: ABCDh written as 16 bits to 11223344h gives 1122ABCDh.
    full(n) = (full(n) & ~mask) | (v & mask);
  }
};

// The operand a ModRM byte names: a register, or memory at a linear address.
struct Operand {
  bool is_register = false;
  unsigned reg = 0;     // ModRM's reg field
  unsigned number = 0;  // the register, where it is one
  uint32_t linear = 0;  // the address, where it is memory
  unsigned length = 0;  // bytes of ModRM, SIB and displacement
};

int32_t displacement(const uint8_t* p, unsigned bytes) {
  // Sign-extended, so FEh is -2; added as unsigned, it still moves the offset back by 2.
  if (bytes == 1) return static_cast<int8_t>(p[0]);
  if (bytes == 2) return static_cast<int16_t>(p[0] | p[1] << 8);
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// m points at the ModRM byte. The length grows as bytes are taken, and the caller needs it to find
// the next instruction.
Operand decode(x86emu_regs_t& x, const uint8_t* m, bool address32, int segment) {
  GeneralRegisters regs{x};
  Operand o;
  const unsigned mod = m[0] >> 6, rm = m[0] & 7;
  o.reg = (m[0] >> 3) & 7;
  o.length = 1;
  if (mod == 3) {
    o.is_register = true;
    o.number = rm;
    return o;
  }
  uint32_t offset = 0;
  int default_segment = R_DS_INDEX;
  if (!address32) {
    // Register numbers for each rm: 3 is BX, 5 BP, 6 SI, 7 DI and -1 none. So rm 0 is BX+SI and rm
    // 4 is SI alone.
    static constexpr int kBase[8] = {3, 3, 5, 5, -1, -1, 5, 3}, kIndex[8] = {6, 7, 6, 7, 6, 7, -1, -1};
    // What would be [BP] without a displacement is a plain 16-bit address instead, and stays in
    // DS.
    if (mod == 0 && rm == 6) {
      offset = static_cast<uint16_t>(displacement(m + 1, 2));
      o.length += 2;
    } else {
      if (kBase[rm] >= 0) offset += regs.get(static_cast<unsigned>(kBase[rm]), 16);
      if (kIndex[rm] >= 0) offset += regs.get(static_cast<unsigned>(kIndex[rm]), 16);
      if (kBase[rm] == 5) default_segment = R_SS_INDEX;
      const unsigned bytes = mod == 1 ? 1 : mod == 2 ? 2 : 0;
      if (bytes) offset += static_cast<uint32_t>(displacement(m + 1, bytes));
      o.length += bytes;
    }
    // 16-bit offsets wrap within the segment: BX = FFFFh and SI = 2 give 0001h.
    offset &= 0xFFFF;
  } else {
    unsigned base = rm;
    if (rm == 4) {
      const uint8_t sib = m[1];
      ++o.length;
      base = sib & 7;
      const unsigned index = (sib >> 3) & 7;
      // Index 4 means no index, so ESP can never be one; the top two bits of the SIB byte scale by
      // 1, 2, 4 or 8.
      if (index != 4) offset += regs.get(index, 32) << (sib >> 6);
    }
    // With mod 0, base 5 stands for a 32-bit displacement without a register, whether it came from
    // ModRM or from the SIB byte.
    if (mod == 0 && base == 5) {
      offset += static_cast<uint32_t>(displacement(m + o.length, 4));
      o.length += 4;
    } else {
      offset += regs.get(base, 32);
      // Addresses based on ESP or EBP default to the stack segment, as BP does in the 16-bit
      // forms.
      if (base == 4 || base == 5) default_segment = R_SS_INDEX;
      const unsigned bytes = mod == 1 ? 1 : mod == 2 ? 4 : 0;
      if (bytes) offset += static_cast<uint32_t>(displacement(m + o.length, bytes));
      o.length += bytes;
    }
  }
  o.linear = x.seg[segment >= 0 ? segment : default_segment].base + offset;
  return o;
}

struct Prefixes {
  bool operand32, address32;
  int segment = -1;  // an override, or -1
  unsigned length = 0;
};

Prefixes prefixes(const uint8_t* code, bool code32) {
  Prefixes p{code32, code32};
  for (; p.length < 14; ++p.length) {
    // The last segment override wins. LOCK and the REP prefixes only add to the length.
    const uint8_t b = code[p.length];
    if (b == 0x66)
      p.operand32 = !p.operand32;
    else if (b == 0x67)
      p.address32 = !p.address32;
    else if (b == 0x26)
      p.segment = R_ES_INDEX;
    else if (b == 0x2E)
      p.segment = R_CS_INDEX;
    else if (b == 0x36)
      p.segment = R_SS_INDEX;
    else if (b == 0x3E)
      p.segment = R_DS_INDEX;
    else if (b == 0x64)
      p.segment = R_FS_INDEX;
    else if (b == 0x65)
      p.segment = R_GS_INDEX;
    else if (b != 0xF0 && b != 0xF2 && b != 0xF3)
      break;
  }
  return p;
}

// The limits lie one after the other in memory, lower first. Both are allowed values, and the
// comparison is signed: a 16-bit index of FFFFh is -1 and falls below a lower limit of 0.
bool out_of_bounds(GeneralRegisters& regs, const Operand& o, unsigned bits, GuestAccess& memory) {
  const unsigned bytes = bits / 8;
  uint32_t lower = 0, upper = 0;
  memory.load(o.linear, bytes, lower);
  memory.load(o.linear + bytes, bytes, upper);
  const uint32_t index = regs.get(o.reg, bits);
  auto signed_of = [&](uint32_t v) { return bits == 32 ? static_cast<int32_t>(v) : static_cast<int16_t>(v); };
  return signed_of(index) < signed_of(lower) || signed_of(index) > signed_of(upper);
}

// CMPXCHG or XADD; the flags they leave.
uint32_t exchange(GeneralRegisters& regs, const Operand& o, unsigned bits, bool compare,
                  GuestAccess& memory) {
  const unsigned bytes = bits / 8;
  uint32_t dest = 0;
  if (o.is_register)
    dest = regs.get(o.number, bits);
  else
    memory.load(o.linear, bytes, dest);
  auto put = [&](uint32_t v) {
    if (o.is_register)
      regs.set(o.number, bits, v);
    else
      memory.store(o.linear, bytes, v & mask_of(bits));
  };
  // Read before anything is written, because both operands may be the same register.
  const uint32_t source = regs.get(o.reg, bits);
  if (compare) {
    // The accumulator against the destination; the destination is written either way.
    const uint32_t accumulator = regs.get(0, bits);
    // The flags are those of a CMP of the accumulator with the destination, so ZF also says
    // whether they were equal.
    const uint32_t flags = arithmetic_flags(accumulator, dest, true, bits);
    if (flags & 0x0040) {
      put(source);
    } else {
      put(dest);
      regs.set(0, bits, dest);
    }
    return flags;
  }
  // The source takes the destination's value, the destination the sum.
  regs.set(o.reg, bits, dest);
  // Written after the source register, so that XADD AX,AX with AX = 3 ends with the sum, 6, and
  // not the old value.
  put(dest + source);
  return arithmetic_flags(dest, source, false, bits);
}

}  // namespace

Missing run_missing_instruction(x86emu_s* emu, const uint8_t* code, GuestAccess& memory) {
  x86emu_regs_t& x = emu->x86;
  const bool code32 = ACC_D(x.R_CS_ACC);
  const Prefixes p = prefixes(code, code32);
  const uint8_t* op = code + p.length;
  const unsigned word = p.operand32 ? 32 : 16;
  const bool bound = op[0] == 0x62;
  // The lowest opcode bit picks byte or word operands, so the mask accepts both forms: B0h and B1h
  // here, C0h and C1h for XADD.
  const bool compare = op[0] == 0x0F && (op[1] & 0xFE) == 0xB0;
  const bool add = op[0] == 0x0F && (op[1] & 0xFE) == 0xC0;
  if (!bound && !compare && !add) return Missing::unknown;
  const unsigned opcode_bytes = bound ? 1 : 2;
  const unsigned bits = bound || (op[1] & 1) ? word : 8;
  const Operand o = decode(x, op + opcode_bytes, p.address32, p.segment);
  GeneralRegisters regs{x};
  if (bound) {
    // BOUND needs its pair of limits in memory; the register form is no valid instruction.
    if (o.is_register) return Missing::unknown;
    if (out_of_bounds(regs, o, bits, memory)) return Missing::out_of_range;
  } else {
    // Only the six arithmetic flags are replaced; IF, DF and the others keep their values.
    x.R_EFLG = (x.R_EFLG & ~kArithmeticFlags) | exchange(regs, o, bits, compare, memory);
  }
  // Counts on EIP being at the first prefix byte, where on_interrupt puts it back before the call.
  // In 16-bit code the sum wraps: FFFEh plus 4 is 0002h.
  const uint32_t next = x.R_EIP + p.length + opcode_bytes + o.length;
  x.R_EIP = code32 ? next : next & 0xFFFF;
  return Missing::done;
}

}  // namespace vpc::cpu
