/*
 * Models the interval timer, the speaker port and the interrupt controller behind one pair of port
 * functions. The caller passes the time as an input-clock count, and channel counts are derived
 * from it and from the count at the last divisor load. A write returns true only when it completes
 * a channel 0 divisor, which is the caller's cue to work out the next IRQ 0 again with
 * next_irq_count().
 */
#include "platform/devices/timer.h"

namespace vpc {

bool Timer::write_port(uint16_t port, uint8_t value, int64_t counts) {
  switch (port) {
    case 0x20:
      if (value & 0x10) {  // ICW1: the initialisation sequence follows on port 21h
        icw_step = 1;
      } else if ((value & 0x18) == 0x08) {  // OCW3
        if (value & 0x02) read_isr = (value & 0x01) != 0;
      } else if ((value & 0xE0) == 0x20) {  // EOI, non-specific or specific
        // Level 0 has the highest priority, so the first bit found is the one to end;
        // lower-priority levels stay in service.
        for (int level = 0; level < 8; ++level) {
          if (isr & (1 << level)) {
            isr &= static_cast<uint8_t>(~(1 << level));
            break;
          }
        }
      }
      return false;
    case 0x21:
      if (icw_step > 0) {
        icw_step = icw_step >= 3 ? 0 : icw_step + 1;
      } else {
        imr = value;
      }
      return false;
    case 0x43: {
      const int n = value >> 6;
      if (n == 3) return false;  // read-back: not used here
      PitChannel& c = channel[n];
      const int access = (value >> 4) & 3;
      if (access == 0) {
        c.latch = c.count_at(counts);
        c.latched = true;
        c.read_high_next = false;
        return false;
      }
      c.access = static_cast<uint8_t>(access);
      c.mode = (value >> 1) & 7;
      c.write_high_next = access == 2;
      c.read_high_next = access == 2;
      return false;
    }
    case 0x40:
    case 0x41:
    case 0x42: {
      const int n = port - 0x40;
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
        value16 = static_cast<uint16_t>(c.partial_low | (value << 8));
        c.write_high_next = false;
        complete = true;
      }
      if (complete) {
        // A written 0 stands for the longest period, 65536 counts, which also keeps the divisions
        // by the divisor away from zero.
        c.divisor = value16 == 0 ? 65536u : value16;
        c.base_count = counts;
        return n == 0;
      }
      return false;
    }
    case 0x61: port61 = value; return false;
    default: return false;
  }
}

uint8_t Timer::read_port(uint16_t port, int64_t counts) {
  switch (port) {
    case 0x20: return read_isr ? isr : irr;
    case 0x21: return imr;
    case 0x40:
    case 0x41:
    case 0x42: {
      PitChannel& c = channel[port - 0x40];
      const uint16_t v = c.latched ? c.latch : c.count_at(counts);
      uint8_t out;
      if (c.access == 1) out = v & 0xFF;
      else if (c.access == 2) out = v >> 8;
      else {
        out = c.read_high_next ? static_cast<uint8_t>(v >> 8) : static_cast<uint8_t>(v & 0xFF);
        // Only the high byte frees the latch, so a low/high pair comes from one count.
        if (c.read_high_next) c.latched = false;
        c.read_high_next = !c.read_high_next;
        return out;
      }
      c.latched = false;
      return out;
    }
    case 0x61: {
      // Bit 5 follows the output of channel 2; bit 4 toggles with memory refresh.
      const PitChannel& c = channel[2];
      // With divisor 1000 the counts 1000 to 501 read high and 500 to 1 low.
      const bool out2 = (c.count_at(counts) > c.divisor / 2);
      const bool refresh = ((counts / 18) & 1) != 0;
      return static_cast<uint8_t>((port61 & 0x0F) | (out2 ? 0x20 : 0) | (refresh ? 0x10 : 0));
    }
    default: return 0xFF;
  }
}

}  // namespace vpc
