// Buffers a guest passes to the BIOS, at segment:offset in guest memory. Offsets wrap within
// their segment and addresses at 1 MB (A20 off); A0000h-BFFFFh is the card's memory as the
// processor reaches it.
#pragma once

#include <cstdint>

#include "platform/board.h"
#include "platform/devices/vga.h"

namespace vpc::bios {

class GuestMemory {
 public:
  explicit GuestMemory(Board& m) : m_(m), memory_(m.memory()) {}

  static uint32_t linear(uint16_t segment, uint16_t offset) {
    return ((static_cast<uint32_t>(segment) << 4) + offset) & 0xFFFFF;
  }

  uint8_t read(uint16_t segment, uint16_t offset) const {
    const uint32_t a = linear(segment, offset);
    if (a >= 0xA0000 && a < 0xC0000) return m_.vga().cpu_read(a);
    return memory_[a];
  }
  void write(uint16_t segment, uint16_t offset, uint8_t value) {
    const uint32_t a = linear(segment, offset);
    if (a >= 0xA0000 && a < 0xC0000) {
      m_.vga().cpu_write(a, value);
      return;
    }
    if (a < 0xA0000) memory_[a] = value;  // the ROMs above are not written
  }
  uint16_t read_word(uint16_t segment, uint16_t offset) const {
    return static_cast<uint16_t>(read(segment, offset) | read(segment, static_cast<uint16_t>(offset + 1))
                                                             << 8);
  }
  void write_word(uint16_t segment, uint16_t offset, uint16_t value) {
    write(segment, offset, static_cast<uint8_t>(value));
    write(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
  }
  // An interrupt vector of the guest's table: offset, then segment.
  uint16_t vector_offset(uint8_t n) const { return read_word(0, static_cast<uint16_t>(n * 4)); }
  uint16_t vector_segment(uint8_t n) const { return read_word(0, static_cast<uint16_t>(n * 4 + 2)); }
  void set_vector(uint8_t n, uint16_t segment, uint16_t offset) {
    write_word(0, static_cast<uint16_t>(n * 4), offset);
    write_word(0, static_cast<uint16_t>(n * 4 + 2), segment);
  }

 private:
  Board& m_;
  uint8_t* memory_;
};

}  // namespace vpc::bios
