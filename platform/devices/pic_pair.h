// The two interrupt controllers of a PC/AT: the master at 20h/21h with IRQ 0-7 on vectors
// 08h-0Fh, the slave at A0h/A1h with IRQ 8-15 on vectors 70h-77h, its output on the master's
// IRQ 2. A request on the slave is taken through both, and ends with an EOI to each. The bus's
// IRQ 2 pin is the slave's IRQ 9 on an AT.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/devices/pic.h"

namespace vpc {

class PicPair {
 public:
  static constexpr int kCascade = 2;   // the master's input the slave drives
  static constexpr int kRedirect = 9;  // where the bus's IRQ 2 arrives on an AT
  static constexpr uint16_t kSlaveCommandPort = 0xA0;
  static constexpr uint8_t kSlaveFirstVector = 0x70;
  // The slave as the BIOS leaves it: IRQ 8 (the clock), 9 (the bus's IRQ 2), 13 (the
  // coprocessor) and 14 (the disk) unmasked.
  static constexpr uint8_t kSlaveMask = 0x9C;

  PicPair();
  PicPair(const PicPair&) = delete;
  PicPair& operator=(const PicPair&) = delete;

  void attach(PortBus& bus) {
    master_.attach(bus);
    slave_.attach(bus);
  }

  Pic& master() { return master_; }
  const Pic& master() const { return master_; }
  Pic& slave() { return slave_; }
  const Pic& slave() const { return slave_; }

  // A request on IRQ 0-15 (anything else is no line of this machine and is dropped).
  void raise(int irq);
  InterruptLine& line(int irq) {
    if (irq == kCascade) irq = kRedirect;
    return irq >= 8 ? slave_.line(irq - 8) : master_.line(irq);
  }
  // Cheap: is any unmasked request latched at all (the processor's check before each call).
  bool requested() const { return ((master_.irr & ~master_.imr) | (slave_.irr & ~slave_.imr)) != 0; }
  // The IRQ (0-15) the processor would take now, or -1.
  int pending() const;
  // The processor takes it: in service at the master, and at the slave for IRQ 8-15.
  void acknowledge(int irq);
  // The vector the controllers answer for an IRQ, as their initialisation set them.
  uint8_t vector(int irq) const { return irq >= 8 ? slave_.vector(irq - 8) : master_.vector(irq); }
  bool in_service(int irq) const;
  // What the ROM's default handler does for a line nobody hooked: ends it at the controllers that
  // hold it in service (the slave, then the master), and nothing for a line not in service (a
  // program's own INT n). True when it ended something.
  bool end_unhandled(int irq);

  // A line left service: its device may ask again (0-15).
  std::function<void(int irq)> ended;

 private:
  Pic master_;
  Pic slave_{kSlaveCommandPort, kSlaveFirstVector, kSlaveMask};
};

}  // namespace vpc
