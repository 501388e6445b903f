// The speaker gate: system control port B at 61h. Bit 0 gates timer channel 2, bit 1 lets its
// output through to the speaker; reading gives back the written low bits with channel 2's output
// (bit 5) and the memory refresh toggle (bit 4). The keyboard acknowledge of the PC/XT (bit 7)
// acts on nothing here: the AT's keyboard controller needs none.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/devices/pit.h"

namespace vpc {

class SpeakerGate : public PortDevice {
 public:
  static constexpr uint16_t kPort = 0x61;

  explicit SpeakerGate(const Pit& pit) : pit_(pit) {}
  void attach(PortBus& bus) { bus.claim(kPort, this); }
  uint8_t read_port(uint16_t port, Nanos t) override;
  void write_port(uint16_t port, uint8_t value, Nanos t) override;

  bool on() const { return (bits_ & 0x03) == 0x03; }
  uint32_t divisor() const { return pit_.channel[2].divisor; }
  double hz() const { return static_cast<double>(kPitHz) / divisor(); }
  uint8_t bits() const { return bits_; }
  void set_bits(uint8_t value);  // as a write of the port

  std::function<void()> changed;  // the gate was written: the tone may start or stop

 private:
  const Pit& pit_;
  uint8_t bits_ = 0x00;
};

}  // namespace vpc
