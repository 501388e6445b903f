#include "platform/render/render.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vpc {

namespace {

constexpr unsigned kTextCells = 0x8000 / 2;  // the CRTC address wraps within the text window
constexpr std::size_t kGlyphBytes = 256 * 32;

uint32_t rgb(const Rgb6& c) {
  return static_cast<uint32_t>(dac_to_8bit(c.r)) << 16 | static_cast<uint32_t>(dac_to_8bit(c.g)) << 8 |
         dac_to_8bit(c.b);
}

// The VGA blinks the cursor at 1/16 of the frame rate and blinking characters at 1/32.
bool cursor_phase(uint64_t frame) { return (frame / 8) % 2 == 0; }
bool blink_phase(uint64_t frame) { return (frame / 16) % 2 == 0; }

struct Cell {
  const uint8_t* glyph;
  uint32_t fg, bg;
  bool hidden;  // a blinking character in its off phase
  bool ninth;   // the ninth dot repeats the eighth
  bool cursor;
};

void render_text(const Vga& vga, uint64_t frame, Image& out) {
  out.width = 720;
  out.height = 400;
  out.pixels.resize(static_cast<std::size_t>(out.width * out.height));
  std::array<uint32_t, 16> colour{};
  for (int i = 0; i < 16; ++i) colour[i] = rgb(vga.dac[vga.attribute_palette[i] & 0x3F]);
  const unsigned height = vga.cell_height();
  const unsigned pitch = vga.line_offset() * 2;  // character cells per memory row
  const unsigned start = vga.display_start();
  const bool blink_enabled = (vga.attribute_mode & 0x08) != 0;
  const bool blink_on = blink_phase(frame);
  const unsigned cursor = vga.cursor_location();
  const unsigned cursor_start = vga.crtc[0x0A] & 0x1F, cursor_end = vga.crtc[0x0B] & 0x1F;
  const bool cursor_shown = !vga.cursor_hidden() && cursor_phase(frame);
  const bool line_graphics = (vga.attribute_mode & 0x04) != 0;
  std::array<Cell, 80> cells{};
  for (int y = 0; y < out.height; ++y) {
    const unsigned row = static_cast<unsigned>(y) / height;
    const unsigned line = static_cast<unsigned>(y) % height;
    if (line == 0) {
      for (unsigned column = 0; column < 80; ++column) {
        const unsigned address = (start + row * pitch + column) % kTextCells;
        const uint8_t ch = vga.text[address * 2];
        const uint8_t attr = vga.text[address * 2 + 1];
        Cell& c = cells[column];
        c.glyph = &vga.plane2[ch * 32u];
        c.fg = colour[attr & 0x0F];
        c.bg = colour[blink_enabled ? (attr >> 4) & 0x07 : attr >> 4];
        c.hidden = blink_enabled && (attr & 0x80) && !blink_on;
        // The ninth dot repeats the eighth for the line-drawing characters, so their lines join;
        // for all others it is background.
        c.ninth = line_graphics && ch >= 0xC0 && ch <= 0xDF;
        c.cursor = cursor_shown && address == cursor;
      }
    }
    uint32_t* px = &out.pixels[static_cast<std::size_t>(y * out.width)];
    const bool cursor_line = line >= cursor_start && line <= cursor_end;
    for (const Cell& c : cells) {
      unsigned bits = c.hidden ? 0u : c.glyph[line];
      bool ninth = c.ninth && (bits & 1);
      if (c.cursor && cursor_line) {  // the cursor covers all nine dots in the foreground
        bits = 0xFF;
        ninth = true;
      }
      for (int k = 0; k < 8; ++k) px[k] = (bits & (0x80u >> k)) ? c.fg : c.bg;
      px[8] = ninth ? c.fg : c.bg;
      px += 9;
    }
  }
}

void render_13h(const Vga& vga, Image& out) {
  out.width = 320;
  out.height = 200;
  out.pixels.resize(320 * 200);
  std::array<uint32_t, 256> colour;
  for (int i = 0; i < 256; ++i) colour[i] = rgb(vga.dac[i]);
  for (int i = 0; i < 320 * 200; ++i) out.pixels[i] = colour[vga.frame_buffer[i]];
}

}  // namespace

void render_display(const Vga& vga, uint64_t frame, Image& out) {
  if (vga.mode == 0x13)
    render_13h(vga, out);
  else
    render_text(vga, frame, out);
  if (vga.display_off()) std::fill(out.pixels.begin(), out.pixels.end(), 0u);
}

bool DisplayCache::update(const Vga& vga, uint64_t frame) {
  const bool text = vga.mode != 0x13;
  const uint8_t phases = text ? static_cast<uint8_t>(cursor_phase(frame) | blink_phase(frame) << 1) : 0;
  const uint8_t* memory = text ? vga.text.data() : vga.frame_buffer.data();
  const std::size_t memory_bytes = text ? vga.text.size() : 320 * 200;
  const bool same =
      valid_ && mode_ == vga.mode && seq1_ == vga.seq[1] && attribute_mode_ == vga.attribute_mode &&
      phases_ == phases && crtc_ == vga.crtc && palette_ == vga.attribute_palette &&
      std::memcmp(dac_.data(), vga.dac.data(), sizeof dac_) == 0 &&
      memory_.size() == memory_bytes + (text ? kGlyphBytes : 0) &&
      std::memcmp(memory_.data(), memory, memory_bytes) == 0 &&
      (!text || std::memcmp(memory_.data() + memory_bytes, vga.plane2.data(), kGlyphBytes) == 0);
  if (same) return false;
  valid_ = true;
  mode_ = vga.mode;
  seq1_ = vga.seq[1];
  attribute_mode_ = vga.attribute_mode;
  phases_ = phases;
  crtc_ = vga.crtc;
  palette_ = vga.attribute_palette;
  dac_ = vga.dac;
  memory_.assign(memory, memory + memory_bytes);
  if (text) memory_.insert(memory_.end(), vga.plane2.begin(), vga.plane2.begin() + kGlyphBytes);
  render_display(vga, frame, image_);
  return true;
}

}  // namespace vpc
