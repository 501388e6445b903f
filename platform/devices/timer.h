// The 8253/8254 interval timer (channel 0 drives IRQ 0, channel 2 the speaker), port 61h and the
// 8259 interrupt controller, as far as the programs and the BIOS use them.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace vpc {

struct PitChannel {
  uint32_t divisor = 65536;  // 0 written means 65536
  int64_t base_count = 0;    // input-clock count at which the divisor was loaded
  uint8_t mode = 3;
  uint8_t access = 3;        // 1 low byte, 2 high byte, 3 low then high
  bool write_high_next = false;
  bool read_high_next = false;
  bool latched = false;
  uint16_t latch = 0;
  uint8_t partial_low = 0;

  uint16_t count_at(int64_t counts) const {
    const int64_t phase = (counts - base_count) % divisor;
    return static_cast<uint16_t>((divisor - phase) & 0xFFFF);
  }
};

class Timer {
 public:
  // Returns true when channel 0 was reprogrammed, so the caller can reschedule IRQ 0.
  bool write_port(uint16_t port, uint8_t value, int64_t counts);
  uint8_t read_port(uint16_t port, int64_t counts);

  // Time of the next IRQ 0 edge after `counts`.
  int64_t next_irq_count(int64_t counts) const {
    const PitChannel& c = channel[0];
    const int64_t elapsed = counts - c.base_count;
    return c.base_count + (elapsed / c.divisor + 1) * c.divisor;
  }

  PitChannel channel[3];
  uint8_t port61 = 0x00;

  bool speaker_on() const { return (port61 & 0x03) == 0x03; }
  double speaker_hz() const { return static_cast<double>(kPitHz) / channel[2].divisor; }

  // 8259
  uint8_t irr = 0, isr = 0, imr = 0xB8;  // the BIOS unmasks timer, keyboard, cascade, floppy
  bool read_isr = false;
  uint8_t icw_step = 0;
};

}  // namespace vpc
