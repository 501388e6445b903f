/*
 * Retires interrupt levels and decodes the two controller ports: a command byte is sorted by its
 * marker bits, and a data byte goes to an open initialisation sequence first, to the mask
 * otherwise.
 */
#include "platform/devices/pic.h"

namespace vpc {

void Pic::end_of_interrupt() {
  for (int level = 0; level < 8; ++level) {
    if (isr & (1 << level)) {
      end_level(level);
      return;
    }
  }
}

void Pic::end_level(int level) {
  const bool was = (isr & (1 << level)) != 0;
  // Cleared before the callback, so a device that asks again from `ended` finds its level free.
  isr &= static_cast<uint8_t>(~(1 << level));
  if (was && ended) ended(level);
}

void Pic::write_port(uint16_t port, uint8_t value, Nanos) {
  if (port == kCommandPort) {
    if (value & 0x10) {  // ICW1: the initialisation words follow on port 21h
      icw_step_ = 1;
    } else if ((value & 0x18) == 0x08) {  // OCW3
      if (value & 0x02) read_isr_ = (value & 0x01) != 0;
    } else if ((value & 0xE0) == 0x20) {  // non-specific EOI
      end_of_interrupt();
    } else if ((value & 0xE0) == 0x60) {  // specific EOI: the level named in bits 0-2
      end_level(value & 7);
    }
    return;
  }
  if (icw_step_ > 0) {
    // Three data bytes are swallowed after ICW1 (steps 1, 2, 3, then 0), so they cannot land in
    // the mask.
    icw_step_ = icw_step_ >= 3 ? 0 : icw_step_ + 1;
  } else {
    imr = value;
  }
}

uint8_t Pic::read_port(uint16_t port, Nanos) {
  if (port == kCommandPort) return read_isr_ ? isr : irr;
  return imr;
}

}  // namespace vpc
