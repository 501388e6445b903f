#include "platform/devices/pic.h"

namespace vpc {

uint8_t Pic::requests() const {
  uint8_t r = irr;
  if (slave_ && slave_->pending() >= 0) r |= static_cast<uint8_t>(1 << cascade_level_);
  return r;
}

int Pic::pending() const {
  const uint8_t ready = requests() & static_cast<uint8_t>(~imr);
  if (!ready) return -1;
  for (int rank = 0; rank < 8; ++rank) {
    const int level = level_at(rank);
    const uint8_t bit = static_cast<uint8_t>(1 << level);
    if (isr & bit) {
      // In special mask mode a level in service holds off only itself. Special fully nested
      // mode lets a slave's higher request through while another of its own is in service.
      if (special_mask_) continue;
      if (special_nested_ && level == cascade_level_ && (ready & bit)) return level;
      return -1;
    }
    if (ready & bit) return level;
  }
  return -1;
}

void Pic::acknowledge(int level) {
  const uint8_t bit = static_cast<uint8_t>(1 << (level & 7));
  irr &= static_cast<uint8_t>(~bit);
  if (auto_eoi_) {
    if (rotate_on_auto_eoi_) lowest_ = level & 7;
    if (ended) ended(level & 7);
    return;
  }
  isr |= bit;
}

int Pic::highest_in_service() const {
  for (int rank = 0; rank < 8; ++rank) {
    const int level = level_at(rank);
    // In special mask mode a masked level in service is not the one a non-specific EOI ends.
    if ((isr & (1 << level)) && !(special_mask_ && (imr & (1 << level)))) return level;
  }
  return -1;
}

void Pic::end_of_interrupt() {
  const int level = highest_in_service();
  if (level >= 0) end_level(level);
}

void Pic::end_level(int level) {
  level &= 7;
  const bool was = (isr & (1 << level)) != 0;
  isr &= static_cast<uint8_t>(~(1 << level));
  if (was && ended) ended(level);
}

void Pic::command(uint8_t value) {
  if (value & 0x10) {  // ICW1: the initialisation words follow on the data port
    icw_step_ = 2;
    single_ = (value & 0x02) != 0;
    needs_icw4_ = (value & 0x01) != 0;
    // The chip forgets its mask, its rotation and its special modes; the levels in service and
    // the requests already latched stay, as on the part.
    imr = 0;
    lowest_ = 7;
    read_isr_ = poll_ = special_mask_ = false;
    if (!needs_icw4_) auto_eoi_ = special_nested_ = false;
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x40) special_mask_ = (value & 0x20) != 0;
    poll_ = (value & 0x04) != 0;
    if (value & 0x02) read_isr_ = (value & 0x01) != 0;
    return;
  }
  if (value & 0x08) return;  // neither ICW1, OCW2 nor OCW3
  const int level = value & 7;
  switch (value >> 5) {  // OCW2
    case 0: rotate_on_auto_eoi_ = false; return;
    case 4: rotate_on_auto_eoi_ = true; return;
    case 1: end_of_interrupt(); return;
    case 3: end_level(level); return;
    case 5: {  // rotate on non-specific EOI: the level ended becomes the lowest
      const int ending = highest_in_service();
      if (ending >= 0) {
        end_level(ending);
        lowest_ = ending;
      }
      return;
    }
    case 7: end_level(level); [[fallthrough]];
    case 6: lowest_ = level; return;  // set priority
    default: return;                  // 2: no operation
  }
}

void Pic::write_port(uint16_t port, uint8_t value, Nanos) {
  if (port == command_port_) {
    command(value);
    return;
  }
  switch (icw_step_) {
    case 2:
      vector_base_ = static_cast<uint8_t>(value & 0xF8);
      icw_step_ = single_ ? (needs_icw4_ ? 4 : 0) : 3;
      return;
    case 3:  // which input holds the slave, or the slave's own number: the wiring says that
      icw_step_ = needs_icw4_ ? 4 : 0;
      return;
    case 4:
      auto_eoi_ = (value & 0x02) != 0;
      special_nested_ = (value & 0x10) != 0;
      icw_step_ = 0;
      return;
    default: imr = value; return;
  }
}

uint8_t Pic::read_port(uint16_t port, Nanos) {
  if (port != command_port_) return imr;
  if (poll_) {
    // A poll answers the request as an acknowledge would take it, bit 7 set when there is one.
    poll_ = false;
    const int level = pending();
    if (level < 0) return 0;
    acknowledge(level);
    return static_cast<uint8_t>(0x80 | level);
  }
  return read_isr_ ? isr : requests();
}

}  // namespace vpc
