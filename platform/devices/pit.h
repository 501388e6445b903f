// The 8253/8254 interval timer at ports 40h-43h. Channel 0 drives IRQ 0 (the BIOS tick with its
// full divisor), channel 2 the speaker through the gate at port 61h. Counting follows the
// machine's clock: a channel's count at any time is worked out from when its divisor was loaded.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "platform/devices/pic.h"
#include "platform/devices/port_bus.h"
#include "platform/scheduler.h"

namespace vpc {

struct PitChannel {
  uint32_t divisor = 65536;  // 0 written means 65536
  int64_t base_count = 0;    // input-clock count at which the divisor was loaded
  uint8_t mode = 3;
  uint8_t access = 3;  // 1 low byte, 2 high byte, 3 low then high
  bool write_high_next = false;
  bool read_high_next = false;
  bool latched = false;
  uint16_t latch = 0;
  uint8_t partial_low = 0;

  uint16_t count_at(int64_t counts) const {
    const int64_t phase = (counts - base_count) % divisor;
    return static_cast<uint16_t>((divisor - phase) & 0xFFFF);
  }
  // Channel output in square-wave mode: high for the first half of each period.
  bool output_at(int64_t counts) const { return count_at(counts) > divisor / 2; }
};

class Pit : public PortDevice {
 public:
  static constexpr uint16_t kFirstPort = 0x40;
  static constexpr uint16_t kControlPort = 0x43;

  // Takes its ports and the timer interrupt event, and starts channel 0 counting from power-on.
  void attach(PortBus& bus, Scheduler& scheduler, Pic& pic);
  uint8_t read_port(uint16_t port, Nanos t) override;
  void write_port(uint16_t port, uint8_t value, Nanos t) override;

  // The first time after t at which channel 0's output edge raises IRQ 0.
  Nanos next_irq0_after(Nanos t) const {
    const PitChannel& c = channel[0];
    const int64_t elapsed = pit_counts_at(t) - c.base_count;
    return time_of_pit_count(c.base_count + (elapsed / c.divisor + 1) * c.divisor);
  }

  PitChannel channel[3];
  // Called when anything of channel 2 is written: the tone may change.
  std::function<void()> channel2_written;

 private:
  Scheduler* scheduler_ = nullptr;
};

}  // namespace vpc
