/*
 * Works out three timer channels from virtual time instead of ticking them: a channel keeps its
 * divisor and the count at which it was loaded, and reads derive the current value from the counts
 * elapsed since. Completing a divisor write restarts the channel from that moment. For channel 0
 * it also reschedules the timer event, whose handler raises the interrupt line and then schedules
 * its own successor.
 */
#include "platform/devices/pit.h"

namespace vpc {

namespace {

// The output pin as the read-back status shows it.
bool output_pin(const PitChannel& c, int64_t counts) {
  const int64_t elapsed = counts - c.base_count;
  switch (c.counting_mode()) {
    case 0: return elapsed >= c.divisor;
    case 4: return elapsed != c.divisor;
    case 2: return c.count_at(counts) != 1;
    default: return c.output_at(counts);
  }
}

}  // namespace

// The handler keeps a reference to irq0, so the line must outlive the handler's registration.
void Pit::attach(PortBus& bus, Scheduler& scheduler, InterruptLine& irq0) {
  bus.claim(kFirstPort, kControlPort, this);
  scheduler_ = &scheduler;
  scheduler.on(Event::timer_irq, [this, &irq0](Nanos due) {
    irq0.raise();
    scheduler_->schedule(Event::timer_irq, next_irq0_after(due));
  });
  scheduler.schedule(Event::timer_irq, next_irq0_after(0));
}

Nanos Pit::next_irq0_after(Nanos t) const {
  const PitChannel& c = channel[0];
  const int64_t elapsed = pit_counts_at(t) - c.base_count;
  if (c.one_shot()) return elapsed < c.divisor ? time_of_pit_count(c.base_count + c.divisor) : kNever;
  // Strictly after t: with a divisor of 100, both 200 and 250 counts elapsed give base + 300, so a
  // handler run exactly on a period boundary does not ask for that boundary again.
  return time_of_pit_count(c.base_count + (elapsed / c.divisor + 1) * c.divisor);
}

void Pit::control_word(uint8_t value, int64_t counts) {
  const int n = value >> 6;
  PitChannel& c = channel[n];
  const int access = (value >> 4) & 3;
  if (access == 0) {
    // A count already latched and not yet read stays as it was.
    if (!c.latched) c.latch = c.count_at(counts);
    c.latched = true;
    c.read_high_next = false;
  } else {
    c.access = static_cast<uint8_t>(access);
    c.mode = (value >> 1) & 7;
    c.write_high_next = access == 2;
    c.read_high_next = access == 2;
  }
}

void Pit::read_back(uint8_t value, int64_t counts) {
  for (int n = 0; n < 3; ++n) {
    // Bits 1 to 3 select channels 0 to 2.
    if (!(value & (2 << n))) continue;
    PitChannel& c = channel[n];
    // Bits 4 and 5 request a latch when clear: C2h latches both status and count of channel 0. A
    // status still unread is kept.
    if (!(value & 0x10) && !c.status_latched) {
      c.status = static_cast<uint8_t>((output_pin(c, counts) ? 0x80 : 0) | c.access << 4 | c.mode << 1);
      c.status_latched = true;
    }
    if (!(value & 0x20) && !c.latched) {
      c.latch = c.count_at(counts);
      c.latched = true;
      c.read_high_next = false;
    }
  }
}

void Pit::write_port(uint16_t port, uint8_t value, Nanos t) {
  const int64_t counts = pit_counts_at(t);
  if (port == kControlPort) {
    if ((value >> 6) == 3) {
      read_back(value, counts);
      return;
    }
    control_word(value, counts);
    if ((value >> 6) == 2 && channel2_written) channel2_written();
    return;
  }
  const int n = port - kFirstPort;
  PitChannel& c = channel[n];
  bool complete = false;
  uint16_t value16 = 0;
  if (c.access == 1) {
    value16 = value;
    complete = true;
  } else if (c.access == 2) {
    value16 = static_cast<uint16_t>(value << 8);
    complete = true;
  } else if (!c.write_high_next) {
    // The low byte only waits here; the channel runs on with its old divisor until the high byte
    // arrives.
    c.partial_low = value;
    c.write_high_next = true;
  } else {
    value16 = static_cast<uint16_t>(c.partial_low | (value << 8));
    c.write_high_next = false;
    complete = true;
  }
  if (complete) {
    // Zero stands for the full 16-bit range, which also keeps the divisions by the divisor
    // defined.
    c.divisor = value16 == 0 ? 65536u : value16;
    c.base_count = counts;
    if (n == 0 && scheduler_) scheduler_->schedule(Event::timer_irq, next_irq0_after(t));
  }
  if (n == 2 && channel2_written) channel2_written();
}

uint8_t Pit::read_port(uint16_t port, Nanos t) {
  if (port == kControlPort) return 0xFF;
  PitChannel& c = channel[port - kFirstPort];
  // A latched status is read before any latched count.
  if (c.status_latched) {
    c.status_latched = false;
    return c.status;
  }
  const uint16_t v = c.latched ? c.latch : c.count_at(pit_counts_at(t));
  if (c.access == 1) {
    c.latched = false;
    return v & 0xFF;
  }
  if (c.access == 2) {
    c.latched = false;
    return static_cast<uint8_t>(v >> 8);
  }
  const uint8_t out = c.read_high_next ? static_cast<uint8_t>(v >> 8) : static_cast<uint8_t>(v & 0xFF);
  // The latch is held until the high byte is read, so both halves come from the same count.
  if (c.read_high_next) c.latched = false;
  c.read_high_next = !c.read_high_next;
  return out;
}

}  // namespace vpc
