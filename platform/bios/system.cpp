// The rest of the BIOS a guest program asks: equipment and memory size, the system services of
// a PC (extended memory in int15.cpp), the clock, and the mouse driver that is not there.
#include "platform/bios/guest.h"
#include "platform/board.h"
#include "platform/console/console.h"

namespace vpc::bios {

namespace {

using cpu::Registers;
using cpu::ServiceResult;

constexpr uint8_t kUnsupported = 0x86;  // INT 15h: function not supported

uint8_t bcd(unsigned v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); }

// The date the real-time clock shows; its time of day follows the tick count, so that a run
// is the same run on any day.
constexpr unsigned kClockYear = 1994, kClockMonth = 6, kClockDay = 1;

}  // namespace

ServiceResult equipment_service(Board& m, Registers& r) {
  m.step(cost::kBiosCall);
  const uint16_t word = m.bda_word(pc::bda::kEquipment);
  r.set_ax(word ? word : kEquipment);
  return ServiceResult::done;
}

ServiceResult memory_service(Board& m, Registers& r) {
  m.step(cost::kBiosCall);
  const uint16_t kb = m.bda_word(pc::bda::kMemoryKb);
  r.set_ax(kb ? kb : kBaseMemoryKb);
  return ServiceResult::done;
}

ServiceResult system_service(Board& m, Registers& r) {
  m.step(cost::kBiosCall);
  switch (r.ah()) {
    case 0x4F:  // keyboard intercept: the scan code goes on as it is
      r.set_carry(true);
      break;
    case 0x86: {  // wait CX:DX microseconds
      const uint64_t micros = static_cast<uint64_t>(r.cx()) << 16 | r.dx();
      m.advance_to(m.now() + static_cast<Nanos>(micros) * 1000);
      r.set_carry(false);
      break;
    }
    case 0x90:
    case 0x91:  // device busy / interrupt complete: nothing to wait for
      r.set_ah(0);
      r.set_carry(false);
      break;
    default:
      if (extended_service(m, r)) break;
      // Protected mode through the BIOS, memory maps, power management, a pointing device: none
      // of them here.
      r.set_ah(kUnsupported);
      r.set_carry(true);
      break;
  }
  return ServiceResult::done;
}

ServiceResult clock_service(Board& m, Registers& r) {
  switch (r.ah()) {
    case 0x00: {
      const uint32_t ticks = m.tick_count_polled();
      r.set_cx(static_cast<uint16_t>(ticks >> 16));
      r.set_dx(static_cast<uint16_t>(ticks));
      r.set_al(m.bda()[pc::bda::kMidnight]);
      m.bda()[pc::bda::kMidnight] = 0;  // the midnight flag is read once
      return ServiceResult::done;
    }
    case 0x01:
      m.step(cost::kBiosCall);
      m.set_bda_word(pc::bda::kTickCount, r.dx());
      m.set_bda_word(pc::bda::kTickCountHigh, r.cx());
      m.bda()[pc::bda::kMidnight] = 0;
      return ServiceResult::done;
    default: break;
  }
  m.step(cost::kBiosCall);
  switch (r.ah()) {
    case 0x02: {  // the real-time clock's time, in BCD
      const uint32_t ticks =
          static_cast<uint32_t>(m.bda_word(pc::bda::kTickCount) | m.bda_word(pc::bda::kTickCountHigh) << 16);
      const uint64_t seconds = static_cast<uint64_t>(ticks) * 65536 / static_cast<uint64_t>(kPitHz);
      r.set_ch(bcd(static_cast<unsigned>(seconds / 3600 % 24)));
      r.set_cl(bcd(static_cast<unsigned>(seconds / 60 % 60)));
      r.set_dh(bcd(static_cast<unsigned>(seconds % 60)));
      r.set_dl(0);
      r.set_carry(false);
      break;
    }
    case 0x04:
      r.set_ch(bcd(kClockYear / 100));
      r.set_cl(bcd(kClockYear % 100));
      r.set_dh(bcd(kClockMonth));
      r.set_dl(bcd(kClockDay));
      r.set_carry(false);
      break;
    case 0x03:
    case 0x05: r.set_carry(false); break;  // setting the clock: taken, not kept
    default: r.set_carry(true); break;     // no alarm, no periodic interrupt
  }
  return ServiceResult::done;
}

ServiceResult mouse_service(Board& m, Registers& r) {
  m.step(cost::kBiosCall);
  // Reset and software reset say that no mouse is installed; the rest do nothing.
  if (r.ax() == 0x0000 || r.ax() == 0x0021) {
    r.set_ax(0);
    r.set_bx(0);
  }
  return ServiceResult::done;
}

ServiceResult fast_output(Board& m, Registers& r) {
  m.step(cost::kConsoleChar);
  m.console().write(r.al());
  return ServiceResult::done;
}

ServiceResult unknown_service(Board& m, Registers& r, uint8_t vector) {
  m.step(cost::kBiosCall);
  m.report_unknown_service(vector, r.ah());
  return ServiceResult::done;
}

bool quiet_vector(uint8_t vector) {
  switch (vector) {
    case 0x02:  // NMI
    case 0x1B:
    case 0x1C:  // Ctrl+Break and the user tick
    case 0x1D:
    case 0x1E:
    case 0x1F:  // video, diskette and character tables
    case 0x22:
    case 0x23:
    case 0x24:  // DOS's terminate, Ctrl+C, critical error
    case 0x28:  // DOS idle
    case 0x41:
    case 0x43:
    case 0x46:  // disk and character tables
    case 0x4A:  // the alarm's user hook
      return true;
    default: return (vector >= 0x08 && vector <= 0x0F) || (vector >= 0x70 && vector <= 0x77);
  }
}

}  // namespace vpc::bios
