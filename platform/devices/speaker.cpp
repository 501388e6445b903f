/*
 * Keeps the written gate byte, reports each write through `changed`, and computes the two status
 * bits of a read from the time of that read.
 */
#include "platform/devices/speaker.h"

namespace vpc {

void SpeakerGate::set_bits(uint8_t value) {
  bits_ = value;
  if (changed) changed();
}

void SpeakerGate::write_port(uint16_t, uint8_t value, Nanos) { set_bits(value); }

uint8_t SpeakerGate::read_port(uint16_t, Nanos t) {
  const int64_t counts = pit_counts_at(t);
  const bool out2 = pit_.channel[2].output_at(counts);
  const bool refresh = ((counts / 18) & 1) != 0;  // every 15 us
  return static_cast<uint8_t>((bits_ & 0x0F) | (out2 ? 0x20 : 0) | (refresh ? 0x10 : 0));
}

}  // namespace vpc
