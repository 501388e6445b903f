/*
 * Keeps two views of each of the 256 vectors: four little-endian bytes in guest memory, and a host
 * handler that vector() gives out only while those bytes equal their power-on value. Setting a
 * guest address leaves the host entry alone, while setting a host handler writes the ROM address
 * back so that the handler is reached. vector() wraps a guest address as a callable handler, and
 * set() knows that handler again when it comes back.
 */
#include "platform/vector_table.h"

#include <cstdio>
#include <utility>

#include "platform/board.h"

namespace vpc {

VectorTable::VectorTable(uint8_t* memory, Board& board, std::function<std::string()> program,
                         pc::InterruptHandler guest_handler)
    : memory_(memory), board_(board), program_(std::move(program)), guest_handler_(guest_handler) {
  for (int n = 0; n < 256; ++n) power_on_guest_[n] = guest(static_cast<uint8_t>(n));
}

uint32_t VectorTable::guest(uint8_t n) const {
  const uint8_t* p = memory_ + n * 4;
  return static_cast<uint32_t>(p[2] | p[3] << 8) << 16 | static_cast<uint32_t>(p[0] | p[1] << 8);
}

bool VectorTable::in_rom(uint8_t n) const { return guest(n) == power_on_guest_[n]; }

void VectorTable::set_guest(uint8_t n, uint16_t segment, uint16_t offset) {
  board_.step(cost::kDosCall);
  uint8_t* p = memory_ + n * 4;
  p[0] = offset & 0xFF;
  p[1] = offset >> 8;
  p[2] = segment & 0xFF;
  p[3] = segment >> 8;
  set_[n] = true;
  // Both views count: the ROM address written back over a built-in program's handler is still that
  // program's.
  const bool original = in_rom(n) && host_[n] == power_on_host_[n];
  char where[16];
  std::snprintf(where, sizeof where, "%04X:%04X", segment, offset);
  board_.trace({board_.now(),
                "vector",
                {{"n", int64_t{n}},
                 {"owner", original ? std::string("bios") : program_()},
                 {"address", std::string(where)}}});
}

pc::Vector VectorTable::vector(uint8_t n) const {
  if (in_rom(n)) return host_[n];
  // A DOS program's handler: calling it runs guest code on the processor. The context holds
  // the vector and the handler's address.
  const uint64_t handle = static_cast<uint64_t>(n) << 32 | guest(n);
  // Vector 21h at 1234:5678 gives 2112345678h: handle_vector reads the bits above the low 32,
  // handle_address the low 32.
  return {guest_handler_, reinterpret_cast<void*>(static_cast<uintptr_t>(handle))};
}

uint8_t VectorTable::handle_vector(void* context) {
  return static_cast<uint8_t>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(context)) >> 32);
}

uint32_t VectorTable::handle_address(void* context) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context));
}

void VectorTable::set(uint8_t n, pc::Vector v) {
  board_.step(cost::kDosCall);
  if (v.handler == guest_handler_) {
    // A built-in program puts back what a DOS program had set.
    const uint32_t address = handle_address(v.context);
    // This goes before set_guest, which compares the host entry to name the owner in the trace.
    host_[n] = power_on_host_[n];
    set_guest(n, static_cast<uint16_t>(address >> 16), static_cast<uint16_t>(address));
    return;
  }
  host_[n] = v;
  set_[n] = true;
  // The guest view leads to the ROM, whose stub reaches the built-in handler.
  const uint32_t rom = power_on_guest_[n];
  uint8_t* p = memory_ + n * 4;
  p[0] = rom & 0xFF;
  p[1] = (rom >> 8) & 0xFF;
  p[2] = (rom >> 16) & 0xFF;
  p[3] = rom >> 24;
  const bool original = v == power_on_host_[n];
  board_.trace(
      {board_.now(), "vector", {{"n", int64_t{n}}, {"owner", original ? std::string("bios") : program_()}}});
}

bool VectorTable::restored() const {
  for (int n = 0; n < 256; ++n) {
    // set_ stays true once set, so a vector taken and put back is still compared, in both views.
    if (set_[n] && (!(host_[n] == power_on_host_[n]) || !in_rom(static_cast<uint8_t>(n)))) return false;
  }
  return true;
}

}  // namespace vpc
