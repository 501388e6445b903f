// INT 15h as an AT-class BIOS gives it for the memory above 1 MB: its size (88h, E801h), the
// block move through the caller's descriptor table (87h), the A20 gate (2400h-2403h), and the
// system configuration table in the ROM (C0h).
#include <algorithm>

#include "platform/bios/guest.h"
#include "platform/board.h"
#include "platform/devices/extended_memory.h"
#include "platform/devices/vga.h"

namespace vpc::bios {

namespace {

using cpu::Registers;

constexpr uint8_t kUnsupported = 0x86;
constexpr uint8_t kMoveException = 0x02;  // 87h: the move faulted (a limit, a count too large)

// The configuration table, where AT-class ROMs keep it: its length, the AT model byte, sub-model,
// BIOS revision, and the feature bytes (a second interrupt controller, the real-time clock, the
// keyboard intercept of 4Fh).
constexpr uint16_t kConfigTable = 0xE6F5;
constexpr uint8_t kConfig[] = {0x08, 0x00, 0xFC, 0x01, 0x00, 0x70, 0x00, 0x00, 0x00, 0x00};

// Physical memory as a bus master with the gate open sees it: the first 640 KB, the card's
// windows, the ROMs (read only), then extended memory; nothing answers past its end.
class Physical {
 public:
  explicit Physical(Board& m) : m_(m), high_(m.extended_memory()) {}
  uint8_t read(uint32_t a) const {
    if (a < 0xA0000) return m_.memory()[a];
    if (a < 0xC0000) return m_.vga().cpu_read(a);
    if (a < ExtendedMemory::kStart) return m_.memory()[a];
    const uint32_t at = a - ExtendedMemory::kStart;
    return at < high_.size() ? high_.bytes()[at] : 0xFF;
  }
  void write(uint32_t a, uint8_t v) {
    if (a < 0xA0000) {
      m_.memory()[a] = v;
    } else if (a < 0xC0000) {
      m_.vga().cpu_write(a, v);
    } else if (a >= ExtendedMemory::kStart) {
      const uint32_t at = a - ExtendedMemory::kStart;
      if (at < high_.size()) high_.bytes()[at] = v;
    }
  }

 private:
  Board& m_;
  ExtendedMemory& high_;
};

// A segment descriptor of the caller's table at ES:SI + index * 8: base (32 bits, the top byte
// as a 386 reads it) and limit.
struct Descriptor {
  uint32_t base;
  uint32_t limit;
};
Descriptor descriptor(Board& m, const Registers& r, int index) {
  auto byte = [&](int i) {
    const uint32_t a = ((static_cast<uint32_t>(r.es) << 4) + static_cast<uint16_t>(r.si() + index * 8 + i));
    return m.memory()[a & 0xFFFFF];
  };
  return {static_cast<uint32_t>(byte(2) | byte(3) << 8 | byte(4) << 16 | byte(7) << 24),
          static_cast<uint32_t>(byte(0) | byte(1) << 8)};
}

// 87h: CX words from the table's source descriptor (the third) to its destination (the fourth).
void block_move(Board& m, Registers& r) {
  const uint32_t bytes = static_cast<uint32_t>(r.cx()) * 2;
  const Descriptor from = descriptor(m, r, 2), to = descriptor(m, r, 3);
  // A move past either segment's limit faults in the BIOS's protected mode, and so does one of
  // more than 64 KB.
  if (r.cx() > 0x8000 || (bytes > 0 && (bytes - 1 > from.limit || bytes - 1 > to.limit))) {
    r.set_ah(kMoveException);
    r.set_carry(true);
    return;
  }
  Physical memory(m);
  // Overlapping blocks come out as if copied through a buffer.
  const bool backwards = to.base > from.base && to.base - from.base < bytes;
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint32_t k = backwards ? bytes - 1 - i : i;
    memory.write(to.base + k, memory.read(from.base + k));
  }
  m.step(static_cast<Nanos>(bytes) * 60);  // about 16 MB a second on the ISA-era bus
  // The gate is as it was: the BIOS opens it for the move and closes it again only if it was.
  r.set_ah(0);
  r.set_carry(false);
}

void a20_gate(Board& m, Registers& r) {
  ExtendedMemory& high = m.extended_memory();
  switch (r.al()) {
    case 0x00: high.set_a20(false); break;
    case 0x01: high.set_a20(true); break;
    case 0x02: r.set_al(high.a20() ? 1 : 0); break;
    case 0x03: r.set_bx(0x0003); break;  // through the keyboard controller and port 92h
    default:
      r.set_ah(kUnsupported);
      r.set_carry(true);
      return;
  }
  r.set_ah(0);
  r.set_carry(false);
}

}  // namespace

bool extended_service(Board& m, Registers& r) {
  const uint32_t kb = m.extended_memory().size() / 1024;
  switch (r.ah()) {
    case 0x88:  // KB above 1 MB, as far as a word goes
      r.set_ax(static_cast<uint16_t>(std::min<uint32_t>(kb, 0xFFFF)));
      r.set_carry(false);
      return true;
    case 0x87: block_move(m, r); return true;
    case 0x24: a20_gate(m, r); return true;
    case 0xC0:
      std::copy(std::begin(kConfig), std::end(kConfig), m.memory() + 0xF0000 + kConfigTable);
      r.es = 0xF000;
      r.set_bx(kConfigTable);
      r.set_ah(0);
      r.set_carry(false);
      return true;
    default: break;
  }
  if (r.ax() != 0xE801) return false;
  // KB from 1 MB to 16 MB in AX and CX, 64 KB blocks above 16 MB in BX and DX.
  const uint16_t low = static_cast<uint16_t>(std::min<uint32_t>(kb, 15 * 1024));
  const uint16_t blocks = static_cast<uint16_t>(kb > 15 * 1024 ? (kb - 15 * 1024) / 64 : 0);
  r.set_ax(low);
  r.set_cx(low);
  r.set_bx(blocks);
  r.set_dx(blocks);
  r.set_carry(false);
  return true;
}

}  // namespace vpc::bios
