// The console as the C runtime sees it beside the streams: direct output into text memory, the
// shown-file brackets, and the millisecond pause.
#include <algorithm>

#include "platform/bios/video.h"
#include "platform/board.h"
#include "platform/console/console.h"

namespace pc {

using vpc::current_board;
namespace cost = vpc::cost;

void console_begin_shown_file() { current_board().console().begin_shown_file(); }
void console_end_shown_file() { current_board().console().end_shown_file(); }

int console_rows() {
  auto& m = current_board();
  return m.text_rows();
}

void console_startup(bool set_text_mode) {
  auto& m = current_board();
  const uint8_t mode = bios_video_mode();
  if (set_text_mode && mode > 3 && mode != 7) bios_set_mode(3);
  m.console().direct_attribute = static_cast<uint8_t>((bios_read_cell() >> 8) & 0x7F);
}

void direct_set_colour(uint8_t colour) {
  auto& m = current_board();
  m.console().direct_attribute =
      static_cast<uint8_t>((m.console().direct_attribute & 0x70) | (colour & 0x8F));
}

uint8_t direct_attribute() { return current_board().console().direct_attribute; }

void direct_goto(int column, int row) {
  auto& m = current_board();
  if (column < 1 || row < 1 || column > 80 || row > m.text_rows()) return;
  bios_set_cursor(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
}

void direct_clear() {
  auto& m = current_board();
  bios_scroll_up(0, m.console().direct_attribute, 0, 0, static_cast<uint8_t>(m.text_rows() - 1), 79);
  bios_set_cursor(0, 0);
}

void direct_write(std::string_view text) {
  auto& m = current_board();
  const CursorInfo at = bios_cursor();
  int row = at.row, column = at.column;
  const int rows = m.text_rows();
  for (unsigned char c : text) {
    m.step(cost::kDirectChar);
    switch (c) {
      case 7: bios_teletype(7); continue;
      case 8:
        if (column > 0) --column;
        continue;
      case 10: ++row; break;
      case 13: column = 0; continue;
      default:
        vpc::bios::put_cell(m, row, column, c, m.console().direct_attribute);
        ++column;
        break;
    }
    if (column >= 80) {
      column = 0;
      ++row;
    }
    if (row >= rows) {
      bios_scroll_up(1, m.console().direct_attribute, 0, 0, static_cast<uint8_t>(rows - 1), 79);
      row = rows - 1;
    }
  }
  bios_set_cursor(static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

namespace {

// One reading of the pause's clock: the tick count and, below it, the time into the tick.
struct PauseTime {
  uint16_t tick;
  uint16_t into_tick;
  uint32_t value() const { return static_cast<uint32_t>(tick) << 16 | into_tick; }
};

// Reads the time with interrupts off: the interrupt request register, channel 0's count and
// status latched together, the tick count with every interrupt masked. The time into the tick
// is FFFFh less the count; in the square-wave mode the BIOS sets, the count runs down twice a
// tick, by two, and the output pin says which half of the tick it is in. A tick that is due but
// not yet served is counted from the request register.
PauseTime read_pause_time() {
  cli();
  outb(0x20, 0x0A);
  const uint8_t irr = inb(0x20);
  outb(0x43, 0xC2);
  const uint8_t status = inb(0x40);
  const uint8_t lo = inb(0x40);
  const uint8_t hi = inb(0x40);
  const uint8_t mask = inb(0x21);
  outb(0x21, 0xFF);
  uint16_t high = bios_data_word(bda::kTickCount);
  outb(0x21, mask);
  sti();
  const uint32_t count = (lo | hi << 8) ? static_cast<uint32_t>(lo | hi << 8) : 0x10000;
  uint16_t low = static_cast<uint16_t>(0xFFFF - (count & 0xFFFF));
  if (((status >> 1) & 3) == 3)
    low = static_cast<uint16_t>((status & 0x80 ? 0 : 0x8000) + 0x7FFF - (count >> 1) + 1);
  if ((irr & 1) && low <= 0x00FF) ++high;
  return {high, low};
}

}  // namespace

void delay_ms(unsigned milliseconds) {
  PauseTime start = read_pause_time();
  const auto until = [&] {
    return static_cast<uint64_t>(start.value()) + static_cast<uint64_t>(milliseconds) * 1193u;
  };
  PauseTime last = start;
  bool count_holds_time = true;
  for (;;) {
    PauseTime now = read_pause_time();
    // Channel 0 driven faster than the BIOS's divisor (a music player's timer) makes the count
    // jump about within the tick: it carries no time then, and the pause ends only at a change
    // of the tick count, from the top of the tick it began in.
    // (A count that went round between the read of the request register and the latch is the
    // next tick beginning, not a jump.)
    const bool tick_began = last.into_tick >= 0xF000 && now.into_tick < 0x1000;
    if (count_holds_time && now.tick == last.tick && !tick_began &&
        (now.into_tick < last.into_tick || now.into_tick - last.into_tick > 0x4000)) {
      count_holds_time = false;
      start.into_tick = 0xFFFF;
    }
    if (!count_holds_time) now.into_tick = 0xFFFF;
    last = now;
    // The 32-bit time wraps with the low half of the tick count, about once an hour. Only the tick
    // half tells a wrap.
    const uint64_t t = now.tick >= start.tick ? now.value() : now.value() + (1ull << 32);
    if (t >= until()) return;
  }
}

}  // namespace pc
