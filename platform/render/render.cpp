#include "platform/render/render.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vpc {

namespace {

constexpr unsigned kTextCells = 0x8000 / 2;   // the CRTC address wraps within the text window
constexpr std::size_t kGlyphBytes = 0x10000;  // all of plane 2: the eight character sets
constexpr unsigned kMaxCells = 132;

// The VGA blinks the cursor at 1/16 of the frame rate and blinking characters at 1/32.
bool cursor_phase(uint64_t frame) { return (frame / 8) % 2 == 0; }
bool blink_phase(uint64_t frame) { return (frame / 16) % 2 == 0; }

template <typename Pixel>
struct Cell {
  const uint8_t* glyph;
  Pixel fg, bg;
  bool hidden;  // a blinking character in its off phase
  bool ninth;   // the ninth dot repeats the eighth
  bool cursor;
};

// A text screen in the pixels `colour` gives the attribute controller's colours 0-15: RGB for the
// monitor, the colour numbers themselves for a palette picture.
template <typename Pixel, typename Out>
void render_text(const Vga& vga, uint64_t frame, const std::array<Pixel, 16>& colour, Out& out,
                 std::vector<Pixel>& pixels) {
  const unsigned columns = std::min(vga.text_columns(), kMaxCells);
  const bool nine = (vga.seq[1] & 0x01) == 0;
  const unsigned cell_width = nine ? 9 : 8;
  const unsigned dot = (vga.seq[1] & 0x08) ? 2 : 1;  // the halved dot clock of 40 columns
  out.width = static_cast<int>(columns * cell_width * dot);
  out.height = static_cast<int>(std::min(vga.display_lines(), 1024u));
  pixels.resize(static_cast<std::size_t>(out.width * out.height));
  const unsigned height = vga.cell_height();
  const unsigned pitch = vga.line_offset() * 2;  // character cells per memory row
  const unsigned start = vga.display_start();
  const unsigned split = vga.line_compare();
  const bool blink_enabled = (vga.attribute_mode & 0x08) != 0;
  const bool blink_on = blink_phase(frame);
  const unsigned cursor = vga.cursor_location();
  const unsigned cursor_start = vga.crtc[0x0A] & 0x1F, cursor_end = vga.crtc[0x0B] & 0x1F;
  const bool cursor_shown = !vga.cursor_hidden() && cursor_phase(frame);
  const bool line_graphics = (vga.attribute_mode & 0x04) != 0;
  // The character map select register: attribute bit 3 picks map A or map B, each one of the
  // eight 8 KB character sets in plane 2.
  static constexpr unsigned kMapBase[8] = {0x0000, 0x4000, 0x8000, 0xC000, 0x2000, 0x6000, 0xA000, 0xE000};
  const unsigned map_a = kMapBase[((vga.seq[3] >> 3) & 4) | ((vga.seq[3] >> 2) & 3)];
  const unsigned map_b = kMapBase[((vga.seq[3] >> 2) & 4) | (vga.seq[3] & 3)];
  // Pel panning in 9-dot text: 8 is no shift, 0-7 shift by one to eight dots.
  const unsigned pan = vga.pel_panning & 0x0F;
  const unsigned shift = nine ? (pan == 8 ? 0 : pan < 8 ? pan + 1 : 0) : pan & 7;
  std::array<Cell<Pixel>, kMaxCells + 1> cells{};
  std::array<Pixel, (kMaxCells + 1) * 9> line_dots{};
  unsigned cells_base = ~0u;
  for (int y = 0; y < out.height; ++y) {
    const unsigned scan = static_cast<unsigned>(y);
    const bool lower = scan > split;  // the split screen shows memory from address 0
    const unsigned from_top = lower ? scan - split - 1 : scan;
    const unsigned row = from_top / height, line = from_top % height;
    const unsigned base = (lower ? 0 : start) + row * pitch;
    const unsigned dots_shift = lower && (vga.attribute_mode & 0x20) ? 0 : shift;
    if (base != cells_base) {
      cells_base = base;
      for (unsigned column = 0; column <= columns; ++column) {
        const unsigned address = (base + column) % kTextCells;
        const uint8_t ch = vga.text[address * 2];
        const uint8_t attr = vga.text[address * 2 + 1];
        Cell<Pixel>& c = cells[column];
        c.glyph = &vga.plane2[((attr & 0x08) ? map_a : map_b) + ch * 32u];
        c.fg = colour[attr & 0x0F];
        c.bg = colour[blink_enabled ? (attr >> 4) & 0x07 : attr >> 4];
        c.hidden = blink_enabled && (attr & 0x80) && !blink_on;
        // The ninth dot repeats the eighth for the line-drawing characters, so their lines join;
        // for all others it is background.
        c.ninth = line_graphics && ch >= 0xC0 && ch <= 0xDF;
        c.cursor = cursor_shown && address == cursor;
      }
    }
    const bool cursor_line = line >= cursor_start && line <= cursor_end;
    Pixel* d = line_dots.data();
    for (unsigned column = 0; column <= columns; ++column) {
      const Cell<Pixel>& c = cells[column];
      unsigned bits = c.hidden ? 0u : c.glyph[line & 0x1F];
      bool ninth = c.ninth && (bits & 1);
      if (c.cursor && cursor_line) {  // the cursor covers all nine dots in the foreground
        bits = 0xFF;
        ninth = true;
      }
      for (int k = 0; k < 8; ++k) d[k] = (bits & (0x80u >> k)) ? c.fg : c.bg;
      if (nine) d[8] = ninth ? c.fg : c.bg;
      d += cell_width;
    }
    Pixel* px = &pixels[static_cast<std::size_t>(y * out.width)];
    if (dot == 1)
      std::copy_n(line_dots.data() + dots_shift, out.width, px);
    else
      for (int x = 0; x < out.width; ++x) px[x] = line_dots[static_cast<unsigned>(x) / dot + dots_shift];
  }
}

void append(std::vector<uint8_t>& v, const uint8_t* p, std::size_t n) { v.insert(v.end(), p, p + n); }

}  // namespace

uint8_t attribute_colour(const Vga& vga, unsigned index) {
  const uint8_t entry = vga.attribute_palette[index & 0x0F];
  uint8_t c = (vga.attribute_mode & 0x80)
                  ? static_cast<uint8_t>((entry & 0x0F) | (vga.colour_select & 0x03) << 4)
                  : static_cast<uint8_t>(entry & 0x3F);
  c = static_cast<uint8_t>(c | (vga.colour_select & 0x0C) << 4);
  return c & vga.dac_mask;
}

void render_display(const Vga& vga, uint64_t frame, Image& out) {
  if (vga.svga.active()) {
    render_svga(vga, out);
  } else if (vga.graphics()) {
    render_graphics(vga, out);
  } else {
    std::array<uint32_t, 16> colour{};
    for (unsigned i = 0; i < 16; ++i) colour[i] = dac_colour(vga, attribute_colour(vga, i));
    render_text(vga, frame, colour, out, out.pixels);
  }
  // The screen off, or the attribute controller left with its palette open to the processor:
  // the monitor shows nothing.
  if (vga.display_off() || !vga.palette_source) std::fill(out.pixels.begin(), out.pixels.end(), 0u);
}

bool render_text_numbers(const Vga& vga, uint64_t frame, NumberedImage& out) {
  if (vga.graphics() || vga.display_off() || !vga.palette_source) return false;
  std::array<uint8_t, 16> number{};
  out.colours.resize(16);
  for (unsigned i = 0; i < 16; ++i) {
    number[i] = static_cast<uint8_t>(i);
    out.colours[i] = dac_colour(vga, attribute_colour(vga, i));
  }
  render_text(vga, frame, number, out, out.numbers);
  return true;
}

bool DisplayCache::update(const Vga& vga, uint64_t frame) {
  const bool text = !vga.graphics();
  std::vector<uint8_t> registers;
  registers.reserve(128 + sizeof vga.dac);
  const uint8_t phases = text ? static_cast<uint8_t>(cursor_phase(frame) | blink_phase(frame) << 1) : 0;
  const uint8_t single[] = {phases,          vga.attribute_mode, vga.overscan, vga.plane_enable,
                            vga.pel_panning, vga.colour_select,  vga.dac_mask, vga.palette_source};
  append(registers, single, sizeof single);
  append(registers, vga.seq.data(), vga.seq.size());
  append(registers, vga.gc.data(), vga.gc.size());
  append(registers, vga.crtc.data(), vga.crtc.size());
  append(registers, vga.attribute_palette.data(), vga.attribute_palette.size());
  append(registers, reinterpret_cast<const uint8_t*>(vga.dac.data()), sizeof vga.dac);
  const uint8_t* memory = text ? vga.text.data() : vga.frame_buffer.data();
  std::size_t memory_bytes = text ? vga.text.size() : vga.frame_buffer.size();
  if (vga.svga.active()) {
    // The shown part of the card's memory, and where it is.
    const Svga& s = vga.svga;
    const uint32_t state[] = {s.mode->number, s.pitch, s.display_offset(), vga.dac_bits};
    append(registers, reinterpret_cast<const uint8_t*>(state), sizeof state);
    const std::size_t first = s.display_offset(), shown = static_cast<std::size_t>(s.pitch) * s.mode->height;
    const bool wraps = first + shown > Svga::kMemoryBytes;  // the picture runs on from address 0
    memory = s.memory() + (wraps ? 0 : first);
    memory_bytes = wraps ? Svga::kMemoryBytes : shown;
  }
  const bool same =
      valid_ && registers == registers_ && memory_.size() == memory_bytes + (text ? kGlyphBytes : 0) &&
      std::memcmp(memory_.data(), memory, memory_bytes) == 0 &&
      (!text || std::memcmp(memory_.data() + memory_bytes, vga.plane2.data(), kGlyphBytes) == 0);
  if (same) return false;
  valid_ = true;
  registers_ = std::move(registers);
  memory_.assign(memory, memory + memory_bytes);
  if (text) memory_.insert(memory_.end(), vga.plane2.begin(), vga.plane2.begin() + kGlyphBytes);
  render_display(vga, frame, image_);
  return true;
}

}  // namespace vpc
