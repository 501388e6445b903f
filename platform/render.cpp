/*
 * Turns the VGA state into RGB pixels: mode 13h through the 256 DAC colours, any other mode as
 * 80-column text. Text is built scan line by scan line, from cell to glyph row to nine dots, and
 * the frame count sets the blink phases.
 */
#include "platform/render.h"

#include <algorithm>
#include <array>

namespace vpc {

namespace {

// A full DAC level of 63 becomes 252 | 3 = 255, so white comes out as 0xFFFFFF.
uint32_t rgb(const Rgb6& c) {
  return static_cast<uint32_t>(dac_to_8bit(c.r)) << 16 | static_cast<uint32_t>(dac_to_8bit(c.g)) << 8 | dac_to_8bit(c.b);
}

void render_text(const Vga& vga, uint64_t frame, Image& out) {
  out.width = 720;
  out.height = 400;
  out.pixels.assign(static_cast<std::size_t>(out.width * out.height), 0);
  std::array<uint32_t, 16> colour{};
  for (int i = 0; i < 16; ++i) colour[i] = rgb(vga.dac[vga.attribute_palette[i] & 0x3F]);
  const unsigned height = vga.cell_height();
  const unsigned pitch = vga.line_offset() * 2;  // character cells per memory row
  const unsigned start = vga.display_start();
  const bool blink_enabled = (vga.attribute_mode & 0x08) != 0;
  const bool blink_on = (frame / 16) % 2 == 0;   // blinking characters: 16 frames on, 16 off
  const bool cursor_on = (frame / 8) % 2 == 0;   // cursor: 8 frames on, 8 off
  const unsigned cursor = vga.cursor_location();
  const unsigned cursor_start = vga.crtc[0x0A] & 0x1F, cursor_end = vga.crtc[0x0B] & 0x1F;
  const bool cursor_shown = !vga.cursor_hidden() && cursor_on;
  const bool line_graphics = (vga.attribute_mode & 0x04) != 0;
  constexpr unsigned kCells = 0x8000 / 2;
  for (int y = 0; y < out.height; ++y) {
    const unsigned row = static_cast<unsigned>(y) / height;
    const unsigned line = static_cast<unsigned>(y) % height;
    uint32_t* px = &out.pixels[static_cast<std::size_t>(y * out.width)];
    for (unsigned column = 0; column < 80; ++column) {
      // Wraps within the 32 KB window: start 16380 and column 10 in row 0 give cell 6, not a read
      // past the end.
      const unsigned address = (start + row * pitch + column) % kCells;
      const uint8_t ch = vga.text[address * 2];
      const uint8_t attr = vga.text[address * 2 + 1];
      uint8_t fg = attr & 0x0F;
      // With blinking on, bit 7 is no longer colour: attribute 9Eh has background 1, otherwise 9.
      uint8_t bg = blink_enabled ? (attr >> 4) & 0x07 : attr >> 4;
      // Glyphs lie 32 bytes apart, so lines beyond that stay blank instead of showing the next
      // character.
      uint8_t bits = line < 32 ? vga.plane2[ch * 32u + line] : 0;
      if (blink_enabled && (attr & 0x80) && !blink_on) bits = 0;
      // The ninth dot repeats the eighth for the line-drawing characters, and is background
      // for all others; the cursor covers all nine.
      bool ninth = line_graphics && ch >= 0xC0 && ch <= 0xDF && (bits & 1);
      // Tested after blinking, so the cursor shows over a hidden character; a start below its end
      // line draws none.
      if (cursor_shown && address == cursor && line >= cursor_start && line <= cursor_end) {
        bits = 0xFF;
        ninth = true;
      }
      const uint32_t f = colour[fg], b = colour[bg];
      for (int k = 0; k < 8; ++k) px[column * 9 + k] = (bits & (0x80 >> k)) ? f : b;
      px[column * 9 + 8] = ninth ? f : b;
    }
  }
}

void render_13h(const Vga& vga, Image& out) {
  out.width = 320;
  out.height = 200;
  // Needs no clearing, as the last loop writes every pixel.
  out.pixels.resize(320 * 200);
  std::array<uint32_t, 256> colour;
  for (int i = 0; i < 256; ++i) colour[i] = rgb(vga.dac[i]);
  for (int i = 0; i < 320 * 200; ++i) out.pixels[i] = colour[vga.frame_buffer[i]];
}

}  // namespace

void render_display(const Vga& vga, uint64_t frame, Image& out) {
  if (vga.mode == 0x13) render_13h(vga, out);
  else render_text(vga, frame, out);
  // Blanked after drawing, so the dark image keeps the size of its mode.
  if (vga.display_off()) std::fill(out.pixels.begin(), out.pixels.end(), 0u);
}

}  // namespace vpc
