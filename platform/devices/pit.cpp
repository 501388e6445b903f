/*
 * Turns port accesses into channel state and keeps the IRQ 0 event going. No counter ticks here: a
 * completed divisor load records the input-clock count of that moment, and later counts are worked
 * out from it. attach() must run before a channel 0 load can move the timer event.
 */
#include "platform/devices/pit.h"

namespace vpc {

void Pit::attach(PortBus& bus, Scheduler& scheduler, Pic& pic) {
  bus.claim(kFirstPort, kControlPort, this);
  scheduler_ = &scheduler;
  scheduler.on(Event::timer_irq, [this, &pic](Nanos due) {
    pic.raise(0);
    // Rescheduled from the due time, not from when the handler ran, so a late call does not shift
    // later ticks.
    scheduler_->schedule(Event::timer_irq, next_irq0_after(due));
  });
  scheduler.schedule(Event::timer_irq, next_irq0_after(0));
}

void Pit::write_port(uint16_t port, uint8_t value, Nanos t) {
  const int64_t counts = pit_counts_at(t);
  if (port == kControlPort) {
    const int n = value >> 6;
    if (n == 3) return;  // read-back: not used here
    PitChannel& c = channel[n];
    const int access = (value >> 4) & 3;
    if (access == 0) {
      c.latch = c.count_at(counts);
      // Both bytes of a later read come from this one count, starting with the low byte in
      // low/high access.
      c.latched = true;
      c.read_high_next = false;
    } else {
      c.access = static_cast<uint8_t>(access);
      c.mode = (value >> 1) & 7;
      c.write_high_next = access == 2;
      c.read_high_next = access == 2;
    }
    if (n == 2 && channel2_written) channel2_written();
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
    c.partial_low = value;
    c.write_high_next = true;
  } else {
    // With low/high access the divisor changes only on the second byte: 34h then 12h loads 1234h.
    value16 = static_cast<uint16_t>(c.partial_low | (value << 8));
    c.write_high_next = false;
    complete = true;
  }
  if (complete) {
    c.divisor = value16 == 0 ? 65536u : value16;
    c.base_count = counts;
    if (n == 0 && scheduler_) scheduler_->schedule(Event::timer_irq, next_irq0_after(t));
  }
  if (n == 2 && channel2_written) channel2_written();
}

uint8_t Pit::read_port(uint16_t port, Nanos t) {
  if (port == kControlPort) return 0xFF;
  PitChannel& c = channel[port - kFirstPort];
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
  // The latch is held until the high byte has gone out, or the two halves could belong to
  // different counts.
  if (c.read_high_next) c.latched = false;
  c.read_high_next = !c.read_high_next;
  return out;
}

}  // namespace vpc
