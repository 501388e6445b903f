// The 8253/8254 interval timer at ports 40h-43h. Channel 0 drives IRQ 0 (the BIOS tick with its
// full divisor), channel 2 the speaker through the gate at port 61h. Counting follows the
// machine's clock: a channel's count at any time is worked out from when its divisor was loaded,
// by the channel's mode as the 8254 counts it:
//   mode 0 (and 1)  counts down by one from the divisor and on through 0 to FFFFh; the output
//                   rises once, when the count reaches 0 (one interrupt)
//   mode 2 (and 6)  counts the divisor down to 1 and reloads; the output is low for that one count
//   mode 3 (and 7)  counts down by two and reloads twice a period, the output high for the first
//                   half and low for the second (the BIOS's square wave on channel 0)
//   mode 4 (and 5)  as mode 0, the output pulsing low once at the count of 0
// The gates of channels 0 and 1 are always open; channel 2 counts whatever port 61h says.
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
  bool status_latched = false;  // a read-back latched the status byte; it is read first
  uint8_t status = 0;

  // Modes 6 and 7 are modes 2 and 3; 1 and 5 count as 0 and 4 with their gate open from the start.
  uint8_t counting_mode() const {
    const uint8_t m = mode & 7;
    return m >= 6 ? static_cast<uint8_t>(m - 4) : m == 1 ? 0 : m == 5 ? 4 : m;
  }
  bool one_shot() const { return counting_mode() == 0 || counting_mode() == 4; }

  uint16_t count_at(int64_t counts) const {
    const int64_t elapsed = counts - base_count;
    if (one_shot()) return static_cast<uint16_t>((divisor - static_cast<uint64_t>(elapsed)) & 0xFFFF);
    const int64_t phase = elapsed % divisor;
    if (counting_mode() != 3) return static_cast<uint16_t>((divisor - phase) & 0xFFFF);
    // Even and odd divisors alike count even values; an odd one holds the high half a count longer.
    const uint32_t even = divisor & ~1u;
    const int64_t high = (divisor + 1) / 2;
    const int64_t in_half = phase < high ? phase : phase - high;
    return static_cast<uint16_t>((even - 2 * in_half) & 0xFFFF);
  }
  // Channel output in square-wave mode: high for the first half of each period.
  bool output_at(int64_t counts) const {
    const int64_t phase = (counts - base_count) % divisor;
    return divisor - phase > divisor / 2;
  }
};

class Pit : public PortDevice {
 public:
  static constexpr uint16_t kFirstPort = 0x40;
  static constexpr uint16_t kControlPort = 0x43;

  // Takes its ports and the timer interrupt event, and starts channel 0 counting from power-on;
  // channel 0's output drives `irq0`.
  void attach(PortBus& bus, Scheduler& scheduler, InterruptLine& irq0);
  uint8_t read_port(uint16_t port, Nanos t) override;
  void write_port(uint16_t port, uint8_t value, Nanos t) override;

  // The first time after t at which channel 0's output edge raises IRQ 0; kNever when a one-shot
  // count has already ended.
  Nanos next_irq0_after(Nanos t) const;

  PitChannel channel[3];
  // Called when anything of channel 2 is written: the tone may change.
  std::function<void()> channel2_written;

 private:
  void control_word(uint8_t value, int64_t counts);
  void read_back(uint8_t value, int64_t counts);

  Scheduler* scheduler_ = nullptr;
};

}  // namespace vpc
