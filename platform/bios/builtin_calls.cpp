// The BIOS calls of pc.h: video and keyboard services, the tick count.
#include <algorithm>
#include <cstring>

#include "platform/bios/keyboard_bios.h"
#include "platform/bios/video.h"
#include "platform/board.h"
#include "platform/rom_fonts.h"

namespace pc {

using vpc::current_board;
namespace cost = vpc::cost;

void bios_set_mode(uint8_t mode) { vpc::bios::set_mode(current_board(), mode); }

// columns may be null when only the mode is wanted. Only the low byte of the column word is read,
// which is enough for counts up to 255.
uint8_t bios_video_mode(uint8_t* columns) {
  auto& m = current_board();
  m.step(cost::kBiosCall);
  if (columns) *columns = m.bda()[bda::kColumns];
  return m.bda()[bda::kVideoMode];
}

void bios_set_cursor_shape(uint8_t start, uint8_t end) {
  auto& m = current_board();
  m.step(cost::kBiosCall);
  vpc::bios::set_cursor_shape(m, start, end);
}

CursorInfo bios_cursor() {
  auto& m = current_board();
  m.step(cost::kBiosCall);
  // The position comes from the board, but the shape is the one recorded in the BIOS data area,
  // not read from the CRTC registers.
  return {static_cast<uint8_t>(m.cursor_row()), static_cast<uint8_t>(m.cursor_column()),
          m.bda()[bda::kCursorStart], m.bda()[bda::kCursorEnd]};
}

void bios_set_cursor(uint8_t row, uint8_t column) {
  auto& m = current_board();
  m.step(cost::kBiosCall);
  vpc::bios::set_cursor(m, row, column);
}

void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
  auto& m = current_board();
  m.step(cost::kBiosCall);
  vpc::bios::scroll_up(m, lines, attribute, top, left, bottom, right);
}

uint16_t bios_read_cell() {
  auto& m = current_board();
  m.step(cost::kBiosCall);
  return vpc::bios::read_character(m, 0);
}

void bios_teletype(uint8_t ch) {
  auto& m = current_board();
  m.step(cost::kBiosCall);
  vpc::bios::teletype(m, 0, ch, 0x07);
}

// The numbers are the font selectors of INT 10h AX=1130h. The glyph height differs, so the caller
// must step 14, 8 or 16 bytes per character to match its choice. An unlisted selector gets the
// 8x16 font, not null.
const uint8_t* bios_font(uint8_t which) {
  current_board().step(cost::kBiosCall);
  switch (which) {
    case 2: return vpc::rom_font_8x14();
    case 3: return vpc::rom_font_8x8();
    case 6: return vpc::rom_font_8x16();
    default: return vpc::rom_font_8x16();
  }
}

// ---- BIOS keyboard and tick ----

bool bios_key_waiting(uint16_t* key) { return current_board().keyboard().key_waiting(key); }
// Unlike the video calls above, the keyboard and tick calls add no kBiosCall step here. The key's
// scan and character codes come back packed in one word.
uint16_t bios_read_key() { return current_board().keyboard().read_key().word(); }
uint32_t bios_tick_count() { return current_board().tick_count_polled(); }

}  // namespace pc
