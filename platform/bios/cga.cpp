/*
 * Draws, reads and scrolls the CGA graphics modes straight in the VGA's frame buffer, and sets
 * their colours through its attribute palette. Pixels, glyph rows and scrolled bytes all take the
 * same path: line_offset gives the address as a CGA program knows it, and memory_byte finds where
 * the card keeps that byte. The pixel depth is read from the card's registers on each call, so one
 * set of routines serves both the 320 and the 640 dot modes. The colour choice lives in the BIOS
 * data area, so successive palette calls build on each other.
 */
#include "platform/bios/cga.h"

#include <algorithm>

#include "platform/bios/guest_memory.h"
#include "platform/bios/video.h"
#include "platform/board.h"
#include "platform/devices/vga.h"
#include "platform/rom_fonts.h"

namespace vpc::bios {

namespace {

constexpr uint32_t kBank = 0x2000;  // the odd scan lines
constexpr int kLineBytes = 80;

// Bit 5 of the graphics mode register selects interleaved shifting, two bits a pixel. Testing it
// follows the card's actual state, not the BIOS mode byte.
bool two_bits(const Board& m) { return (m.vga().gc[5] & 0x20) != 0; }
int width(const Board& m) { return two_bits(m) ? 320 : 640; }

// The byte the processor sees at B800h:offset, where the card keeps it: odd/even across planes
// 0 and 1 in 04h/05h, plane 0 in 06h.
uint8_t& memory_byte(Board& m, uint32_t offset) {
  // Addresses wrap within the 32 KB window at B8000h. Each address has four plane bytes in the
  // frame buffer, so in 04h/05h offset 5 becomes 4 * 4 + 1 = 17, plane 1 of address 4.
  offset &= 0x7FFF;
  auto& planes = m.vga().frame_buffer;
  if (two_bits(m)) return planes[(offset & ~1u) * 4 + (offset & 1)];
  return planes[offset * 4];
}

uint32_t line_offset(int y) { return static_cast<uint32_t>((y & 1) * kBank + (y >> 1) * kLineBytes); }

// The character's eight rows from the font INT 43h points to.
void glyph(Board& m, uint8_t ch, uint8_t* rows) {
  GuestMemory memory(m);
  const uint16_t segment = memory.vector_segment(0x43);
  const uint16_t offset = static_cast<uint16_t>(memory.vector_offset(0x43) + ch * 8);
  for (int r = 0; r < 8; ++r) rows[r] = memory.read(segment, static_cast<uint16_t>(offset + r));
  // A vector of 0000:0000 means no font was set, so the bytes just read from there are replaced by
  // the ROM's 8x8 glyph.
  if (segment == 0 && memory.vector_offset(0x43) == 0)
    for (int r = 0; r < 8; ++r) rows[r] = rom_font_8x8()[ch * 8 + r];
}

// One row of a character cell: eight dots, set ones in `colour`, as the bytes of the line hold
// them (two in 04h/05h, one in 06h).
void put_dots(Board& m, uint32_t at, uint8_t dots, uint8_t colour) {
  // Without XOR the whole byte is replaced, so the clear dots become colour 0. With XOR the clear
  // dots leave the screen as it was.
  const bool xor_on = (colour & 0x80) != 0;
  if (!two_bits(m)) {
    const uint8_t bits = (colour & 1) ? dots : 0;
    uint8_t& b = memory_byte(m, at);
    b = xor_on ? static_cast<uint8_t>(b ^ bits) : bits;
    return;
  }
  // Each half turns four dots into one byte, leftmost dot in the top two bits. Dots 0xA0 in colour
  // 3 give 0xCC, then 0x00.
  for (int half = 0; half < 2; ++half) {
    uint8_t v = 0;
    for (int k = 0; k < 4; ++k)
      if (dots & (0x80 >> (half * 4 + k))) v = static_cast<uint8_t>(v | (colour & 3) << (6 - 2 * k));
    uint8_t& b = memory_byte(m, at + half);
    b = xor_on ? static_cast<uint8_t>(b ^ v) : v;
  }
}

}  // namespace

// Bit 0 of CRTC register 17h is clear when the scan lines are split into the CGA's two banks.
bool cga_graphics(const Board& m) { return m.vga().graphics() && !(m.vga().crtc[0x17] & 0x01); }

void cga_write_pixel(Board& m, int x, int y, uint8_t colour) {
  if (x < 0 || y < 0 || x >= width(m) || y >= 200) return;
  const bool wide = two_bits(m);
  uint8_t& b = memory_byte(m, line_offset(y) + static_cast<uint32_t>(wide ? x / 4 : x / 8));
  // The leftmost pixel is in the highest bits. At 320 dots, x = 5 is in byte 1 with shift 4, so
  // the mask is 0x30.
  const int shift = wide ? 6 - 2 * (x & 3) : 7 - (x & 7);
  const uint8_t mask = static_cast<uint8_t>((wide ? 3 : 1) << shift);
  const uint8_t bits = static_cast<uint8_t>(((colour & (wide ? 3 : 1)) << shift) & mask);
  b = (colour & 0x80) ? static_cast<uint8_t>(b ^ bits) : static_cast<uint8_t>((b & ~mask) | bits);
}

uint8_t cga_read_pixel(Board& m, int x, int y) {
  if (x < 0 || y < 0 || x >= width(m) || y >= 200) return 0;
  const bool wide = two_bits(m);
  const uint8_t b = memory_byte(m, line_offset(y) + static_cast<uint32_t>(wide ? x / 4 : x / 8));
  return wide ? (b >> (6 - 2 * (x & 3))) & 3 : (b >> (7 - (x & 7))) & 1;
}

void cga_draw_glyph(Board& m, int row, int column, uint8_t ch, uint8_t colour) {
  const int bytes = two_bits(m) ? 2 : 1;
  // A glyph takes two bytes at 320 dots and one at 640, so the limit is 40 or 80 columns.
  if (row < 0 || column < 0 || row >= 25 || column * bytes >= kLineBytes) return;
  uint8_t rows[8];
  glyph(m, ch, rows);
  for (int line = 0; line < 8; ++line)
    put_dots(m, line_offset(row * 8 + line) + static_cast<uint32_t>(column * bytes), rows[line], colour);
}

void cga_scroll(Board& m, bool up, int lines, uint8_t fill, int top, int left, int bottom, int right) {
  const int bytes = two_bits(m) ? 2 : 1;
  const int last_column = kLineBytes / bytes - 1;
  if (top > bottom || left > right || top > 24 || left > last_column) return;
  bottom = std::min(bottom, 24);
  right = std::min(right, last_column);
  const int height = bottom - top + 1;
  // Zero lines, or as many as the window is high, clears it all: the copy loops then move nothing
  // and the fill covers every row.
  if (lines <= 0 || lines >= height) lines = height;
  const auto move_row = [&](int to, int from) {
    for (int line = 0; line < 8; ++line)
      for (int c = left * bytes; c < (right + 1) * bytes; ++c)
        memory_byte(m, line_offset(to * 8 + line) + static_cast<uint32_t>(c)) =
            memory_byte(m, line_offset(from * 8 + line) + static_cast<uint32_t>(c));
  };
  // Rows are copied in the direction that reads each source before it is overwritten: from the top
  // when scrolling up, from the bottom when scrolling down.
  if (up) {
    for (int r = top; r + lines <= bottom; ++r) move_row(r, r + lines);
  } else {
    for (int r = bottom; r - lines >= top; --r) move_row(r, r - lines);
  }
  // The vacated rows are at the bottom after scrolling up: with bottom 24 and 2 lines, rows 23 and
  // 24. fill is a raw byte, so in 04h 0x55 paints four pixels of colour 1.
  const int first = up ? bottom - lines + 1 : top;
  for (int r = first; r < first + lines; ++r)
    for (int line = 0; line < 8; ++line)
      for (int c = left * bytes; c < (right + 1) * bytes; ++c)
        memory_byte(m, line_offset(r * 8 + line) + static_cast<uint32_t>(c)) = fill;
}

void colour_palette(Board& m, uint8_t which, uint8_t value) {
  Vga& vga = m.vga();
  // A reference into the data area: setting the background keeps bit 5, and setting the palette
  // keeps bits 0-4. The attribute registers are then worked out from the combined byte.
  uint8_t& state = m.bda()[pc::bda::kPaletteSelect];
  if (!cga_graphics(m)) {
    if (which == 0) vga.overscan = value & 0x0F;  // the border of the text modes
    return;
  }
  if (which == 0)
    state = static_cast<uint8_t>((state & 0x20) | (value & 0x1F));
  else if (which == 1)
    state = static_cast<uint8_t>((state & 0x1F) | (value & 1) << 5);
  else
    return;
  // The colours as the CGA numbered them, through the attribute controller: colour 0 the
  // background, 1-3 the palette, bright with bit 4 (the 200-line DAC's intensity bit).
  const uint8_t background = static_cast<uint8_t>((state & 0x07) | (state & 0x08 ? 0x10 : 0));
  const uint8_t bright = (state & 0x10) ? 0x10 : 0;
  // Steps of two from here give 2, 4, 6 (green, red, brown) or 3, 5, 7 (cyan, magenta, white),
  // plus 0x10 when bright. In 06h these entries are left alone.
  const uint8_t first = (state & 0x20) ? 3 : 2;
  vga.attribute_palette[0] = background;
  if (two_bits(m))
    for (uint8_t i = 1; i < 4; ++i)
      vga.attribute_palette[i] = static_cast<uint8_t>(first + 2 * (i - 1) + bright);
  vga.overscan = background;
}

}  // namespace vpc::bios
