// The BIOS calls of pc.h: video and keyboard services, the tick count.
#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace pc {

using vpc::current_machine;
namespace cost = vpc::cost;

void bios_set_mode(uint8_t mode) { current_machine().set_mode(mode); }

uint8_t bios_video_mode(uint8_t* columns) {
  auto& m = current_machine();
  // The call's cost is charged before the data area is read, and `columns` may be null when the
  // caller wants just the mode.
  m.step(cost::kBiosCall);
  if (columns) *columns = m.bda()[bda::kColumns];
  return m.bda()[bda::kVideoMode];
}

void bios_set_cursor_shape(uint8_t start, uint8_t end) {
  auto& m = current_machine();
  m.step(cost::kBiosCall);
  // The data area keeps the shape as it was asked for, before any scaling, so bios_cursor hands
  // back the caller's own values and not the ones in the CRTC.
  m.bda()[bda::kCursorStart] = start;
  m.bda()[bda::kCursorEnd] = end;
  // Cursor emulation: a CGA-style shape (lines 0-7) is scaled to the 16-line cell, so the
  // usual 06h-07h underline becomes lines 13-14.
  uint8_t s = start & 0x1F, e = end & 0x1F;
  if ((s | e) <= 7 && m.vga().cell_height() > 8) {
    s = static_cast<uint8_t>(s >= 4 ? s * 2 + 1 : s * 2);
    e = static_cast<uint8_t>(e * 2);
  }
  // Bit 5 of the start register turns the VGA cursor off. It was masked out of `s`, so it is put
  // back here from `start`; otherwise a program could not hide its cursor.
  m.vga().crtc[0x0A] = static_cast<uint8_t>((s & 0x1F) | (start & 0x20));
  m.vga().crtc[0x0B] = static_cast<uint8_t>(e & 0x1F);
}

CursorInfo bios_cursor() {
  auto& m = current_machine();
  m.step(cost::kBiosCall);
  return {static_cast<uint8_t>(m.cursor_row()), static_cast<uint8_t>(m.cursor_column()), m.bda()[bda::kCursorStart],
          m.bda()[bda::kCursorEnd]};
}

void bios_set_cursor(uint8_t row, uint8_t column) {
  auto& m = current_machine();
  m.step(cost::kBiosCall);
  m.set_cursor(row, column);
}

void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
  auto& m = current_machine();
  m.step(cost::kBiosCall);
  m.scroll_up(lines, attribute, top, left, bottom, right);
}

uint16_t bios_read_cell() {
  auto& m = current_machine();
  m.step(cost::kBiosCall);
  // A row is 80 cells of two bytes, character then attribute: row 2, column 5 lies at 330. The
  // attribute goes into the high byte of the result.
  const std::size_t at = static_cast<std::size_t>(m.cursor_row() * 160 + m.cursor_column() * 2);
  return static_cast<uint16_t>(m.vga().text[at + 1] << 8 | m.vga().text[at]);
}

void bios_teletype(uint8_t ch) {
  auto& m = current_machine();
  m.step(cost::kBiosCall);
  if (ch == 7) {
    m.beep();
    return;
  }
  // The teletype writes through the same cursor rules as the console, keeping cell attributes.
  const int row = m.cursor_row(), column = m.cursor_column();
  switch (ch) {
    case 8:
      // Backspace moves the cursor without erasing, and stops at column 0.
      if (column > 0) m.set_cursor(row, column - 1);
      return;
    case 13: m.set_cursor(row, 0); return;
    case 10:
      // On the last row the text moves up and the cursor stays where it is; the column is kept in
      // both cases.
      if (row + 1 >= m.text_rows())
        m.scroll_up(1, 0x07, 0, 0, m.text_rows() - 1, 79);
      else
        m.set_cursor(row + 1, column);
      return;
    default: break;
  }
  const std::size_t at = static_cast<std::size_t>(row * 160 + column * 2);
  m.put_cell(row, column, ch, m.vga().text[at + 1]);
  // After column 79 the cursor wraps at once, so a character in the bottom right corner scrolls
  // the screen straight away.
  if (column + 1 < 80) {
    m.set_cursor(row, column + 1);
  } else if (row + 1 >= m.text_rows()) {
    m.scroll_up(1, 0x07, 0, 0, m.text_rows() - 1, 79);
    m.set_cursor(row, 0);
  } else {
    m.set_cursor(row + 1, 0);
  }
}

const uint8_t* bios_font(uint8_t which) {
  current_machine().step(cost::kBiosCall);
  switch (which) {
    case 2: return vpc::rom_font_8x14();
    case 3: return vpc::rom_font_8x8();
    case 6: return vpc::rom_font_8x16();
    default: return vpc::rom_font_8x16();
  }
}

// ---- BIOS keyboard and tick ----

bool bios_key_waiting(uint16_t* key) { return current_machine().key_waiting(key); }
uint16_t bios_read_key() { return current_machine().read_key().word(); }
uint32_t bios_tick_count() { return current_machine().tick_count_polled(); }

}  // namespace pc
