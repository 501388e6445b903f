// One 8259A interrupt controller: eight requests, their mask, the levels in service, the
// initialisation words, end-of-interrupt and priority commands and the register reads. A PC/AT
// has two, cascaded (platform/devices/pic_pair.h); a chip made without arguments is the master
// as the BIOS leaves it: vectors 08h-0Fh, the timer, keyboard, cascade and floppy unmasked.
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

  Pic() = default;
  Pic(uint16_t command_port, uint8_t first_vector, uint8_t mask)
      : imr(mask), command_port_(command_port), vector_base_(first_vector) {}

  void attach(PortBus& bus) { bus.claim(command_port_, static_cast<uint16_t>(command_port_ + 1), this); }
  uint8_t read_port(uint16_t port, Nanos t) override;
  void write_port(uint16_t port, uint8_t value, Nanos t) override;

  // A device's request line goes active (edge-triggered: the request stays until serviced).
  void raise(int level) { irr |= static_cast<uint8_t>(1 << (level & 7)); }
  // The request the chip would pass on now: the highest-priority one that is not masked and not
  // blocked by one of equal or higher priority in service; -1 if none.
  int pending() const;
  // The processor takes the request: it moves from requested to in service (or, in automatic
  // end-of-interrupt mode, ends there and then).
  void acknowledge(int level);
  void end_of_interrupt();    // non-specific EOI: the highest-priority level in service ends
  void end_level(int level);  // specific EOI
  // The vector the chip answers for a level, from the base its initialisation gave it.
  uint8_t vector(int level) const { return static_cast<uint8_t>((vector_base_ & 0xF8) | (level & 7)); }
  // The input of level n, as the device on it holds it.
  InterruptLine& line(int level) { return lines_[level & 7]; }
  // The master's input that a slave's output drives: its requests count as one on that level.
  void cascade(int level, const Pic* slave) {
    cascade_level_ = level;
    slave_ = slave;
  }

  std::function<void(int level)> ended;  // a level left service: its device may ask again

  uint8_t irr = 0, isr = 0, imr = 0xB8;

 private:
  // The requests as the chip's inputs hold them, a slave's output on the cascade level included.
  uint8_t requests() const;
  // The level at priority rank `rank` (0 highest), from the rotation's lowest-priority level.
  int level_at(int rank) const { return (lowest_ + 1 + rank) & 7; }
  int highest_in_service() const;
  void command(uint8_t value);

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

  uint16_t command_port_ = kCommandPort;
  uint8_t vector_base_ = kFirstVector;
  const Pic* slave_ = nullptr;
  int cascade_level_ = -1;
  int lowest_ = 7;  // the level of lowest priority; 7 unless rotated
  bool read_isr_ = false;
  bool poll_ = false;  // the next read of the command port is a poll
  bool special_mask_ = false;
  bool auto_eoi_ = false, rotate_on_auto_eoi_ = false;
  bool special_nested_ = false;
  // Where the initialisation stands: 0 done, else the word expected next (2, 3 or 4).
  uint8_t icw_step_ = 0;
  bool single_ = false, needs_icw4_ = false;
};

}  // namespace vpc
