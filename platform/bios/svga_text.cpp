/*
 * Draws, reads and scrolls in the card's linear memory for 256-colour SVGA modes. Single pixels
 * and glyphs reach memory through one bounds-checked lookup, while scrolling clips its window to
 * the screen and moves whole scan lines. Both work from the mode and pitch set on the card, so a
 * mode must be active before anything is drawn; otherwise the drawing calls do nothing.
 */
#include "platform/bios/svga_text.h"

#include <algorithm>
#include <cstring>

#include "platform/board.h"
#include "platform/devices/vga.h"
#include "platform/rom_fonts.h"

namespace vpc::bios {

namespace {

constexpr int kCell = 16;

// The pixel's byte, or nullptr outside the mode or in a direct-colour mode.
uint8_t* pixel(Board& m, int x, int y) {
  Svga& s = m.vga().svga;
  // active() has to be tested first, since the rest of the condition dereferences `mode`.
  if (!s.active() || s.mode->bits != 8 || x < 0 || y < 0 || x >= s.mode->width || y >= s.mode->height)
    return nullptr;
  return s.memory() +
         ((static_cast<uint32_t>(y) * s.pitch + static_cast<uint32_t>(x)) & (Svga::kMemoryBytes - 1));
}

}  // namespace

bool svga_graphics(const Board& m) { return m.vga().svga.active(); }

void svga_write_pixel(Board& m, int x, int y, uint8_t colour) {
  // With bit 7 set the low seven bits are XORed in: 85h over 03h leaves 06h.
  if (uint8_t* p = pixel(m, x, y)) *p = (colour & 0x80) ? static_cast<uint8_t>(*p ^ (colour & 0x7F)) : colour;
}

uint8_t svga_read_pixel(Board& m, int x, int y) {
  const uint8_t* p = pixel(m, x, y);
  return p ? *p : 0;
}

void svga_draw_glyph(Board& m, int row, int column, uint8_t ch, uint8_t colour) {
  const uint8_t* glyph = rom_font_8x16() + ch * 16;
  for (int line = 0; line < kCell; ++line)
    for (int k = 0; k < 8; ++k)
      if (uint8_t* p = pixel(m, column * 8 + k, row * kCell + line))
        *p = (glyph[line] & (0x80 >> k)) ? colour : 0;
}

void svga_scroll(Board& m, bool up, int lines, uint8_t fill, int top, int left, int bottom, int right) {
  const Svga& s = m.vga().svga;
  if (!s.active() || s.mode->bits != 8) return;
  const int rows = s.mode->height / kCell, columns = s.mode->width / 8;
  if (top > bottom || left > right || top >= rows || left >= columns) return;
  bottom = std::min(bottom, rows - 1);
  right = std::min(right, columns - 1);
  const int height = bottom - top + 1;
  // Zero or too many lines clear the window: the move loops below then find no row to copy.
  if (lines <= 0 || lines >= height) lines = height;
  const int x = left * 8, width = (right - left + 1) * 8;
  // The line's first pixel in memory, or nullptr where the line would run past its end.
  const auto line_at = [&](int row, int line) -> uint8_t* {
    const uint64_t at = static_cast<uint64_t>(row * kCell + line) * s.pitch + static_cast<uint64_t>(x);
    return at + static_cast<uint64_t>(width) <= Svga::kMemoryBytes ? m.vga().svga.memory() + at : nullptr;
  };
  const auto move_row = [&](int to, int from) {
    for (int line = 0; line < kCell; ++line) {
      uint8_t *target = line_at(to, line), *source = line_at(from, line);
      if (target && source) std::memmove(target, source, static_cast<std::size_t>(width));
    }
  };
  if (up) {
    // Rows are copied in the order that reads each source before it is overwritten. For rows 2 to
    // 10 up by 3, 5 goes to 2 first and 10 to 7 last; scrolling down runs from the bottom.
    for (int r = top; r + lines <= bottom; ++r) move_row(r, r + lines);
  } else {
    for (int r = bottom; r - lines >= top; --r) move_row(r, r - lines);
  }
  // The rows left free are filled: 8 to 10 in that example, or 2 to 4 when scrolling down.
  const int first = up ? bottom - lines + 1 : top;
  for (int r = first; r < first + lines; ++r)
    for (int line = 0; line < kCell; ++line)
      if (uint8_t* target = line_at(r, line)) std::memset(target, fill, static_cast<std::size_t>(width));
}

}  // namespace vpc::bios
