// The 8259 interrupt controller at ports 20h/21h, as the BIOS leaves it: eight requests, vectors
// 08h-0Fh, fixed priority (IRQ 0 highest), the timer, keyboard, cascade and floppy unmasked.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/devices/port_bus.h"

namespace vpc {

// A device's request line into an interrupt controller: the device raises it, and sees whether
// the request it raised is being served (taken and not yet ended).
class InterruptLine {
 public:
  virtual void raise() = 0;
  virtual bool in_service() const = 0;

 protected:
  ~InterruptLine() = default;
};

class Pic : public PortDevice {
 public:
  static constexpr uint16_t kCommandPort = 0x20;
  static constexpr uint16_t kDataPort = 0x21;
  static constexpr uint8_t kFirstVector = 0x08;

  void attach(PortBus& bus) { bus.claim(kCommandPort, kDataPort, this); }
  uint8_t read_port(uint16_t port, Nanos t) override;
  void write_port(uint16_t port, uint8_t value, Nanos t) override;

  // A device's request line goes active (edge-triggered: the request stays until serviced).
  void raise(int irq) { irr |= static_cast<uint8_t>(1 << irq); }
  // The request the processor would take now (interrupts enabled): the highest-priority one that
  // is not masked and not blocked by one of equal or higher priority in service; -1 if none.
  int pending() const {
    const uint8_t ready = irr & static_cast<uint8_t>(~imr);
    for (int level = 0; level < 8; ++level) {
      if (isr & (1 << level)) return -1;
      if (ready & (1 << level)) return level;
    }
    return -1;
  }
  // The processor takes the request: it moves from requested to in service.
  void acknowledge(int irq) {
    irr &= static_cast<uint8_t>(~(1 << irq));
    isr |= static_cast<uint8_t>(1 << irq);
  }
  void end_of_interrupt();  // non-specific EOI: the highest-priority level in service ends
  // The input of level n, as the device on it holds it.
  InterruptLine& line(int level) { return lines_[level & 7]; }

  std::function<void(int level)> ended;  // a level left service: its device may ask again

  uint8_t irr = 0, isr = 0, imr = 0xB8;

 private:
  void end_level(int level);

  class Line final : public InterruptLine {
   public:
    Line(Pic& pic, int level) : pic_(pic), level_(level) {}
    void raise() override { pic_.raise(level_); }
    bool in_service() const override { return (pic_.isr & (1 << level_)) != 0; }

   private:
    Pic& pic_;
    int level_;
  };
  Line lines_[8] = {{*this, 0}, {*this, 1}, {*this, 2}, {*this, 3},
                    {*this, 4}, {*this, 5}, {*this, 6}, {*this, 7}};

  bool read_isr_ = false;
  uint8_t icw_step_ = 0;
};

}  // namespace vpc
