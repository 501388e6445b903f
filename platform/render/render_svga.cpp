// The SVGA modes and the CGA's graphics modes, as their CRT controllers scan them out.
#include <algorithm>
#include <array>
#include <vector>

#include "platform/render/render.h"

namespace vpc {

namespace {

// Repeating the top bits in the low ones makes the range reach both ends: 0 stays 0, 31 gives 248
// | 7 = 255, and 16 gives 128 | 4 = 132. The value must already be cut to 5 bits.
constexpr uint8_t expand5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
constexpr uint8_t expand6(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// At 15 bits the masks drop bit 15; at 16 bits red is taken without a mask, so v must stay below
// 65536. The value F800h gives FF0000h at 16 bits but F70000h at 15.
uint32_t direct_pixel(unsigned v, unsigned bits) {
  if (bits == 15)
    return static_cast<uint32_t>(expand5((v >> 10) & 31)) << 16 |
           static_cast<uint32_t>(expand5((v >> 5) & 31)) << 8 | expand5(v & 31);
  return static_cast<uint32_t>(expand5(v >> 11)) << 16 | static_cast<uint32_t>(expand6((v >> 5) & 63)) << 8 |
         expand5(v & 31);
}

// The colour of every 15- or 16-bit pixel value, made once.
const std::vector<uint32_t>& direct_colours(unsigned bits) {
  // The first call builds both tables, whichever depth it asks for. They last until the program
  // ends, so a caller may keep a pointer into them.
  static const std::vector<uint32_t> tables[2] = {[] {
                                                    std::vector<uint32_t> t(65536);
                                                    for (unsigned v = 0; v < 65536; ++v)
                                                      t[v] = direct_pixel(v, 15);
                                                    return t;
                                                  }(),
                                                  [] {
                                                    std::vector<uint32_t> t(65536);
                                                    for (unsigned v = 0; v < 65536; ++v)
                                                      t[v] = direct_pixel(v, 16);
                                                    return t;
                                                  }()};
  return tables[bits == 16];
}

}  // namespace

void render_svga(const Vga& vga, Image& out) {
  const Svga& s = vga.svga;
  const SvgaMode& m = *s.mode;
  out.width = m.width;
  out.height = m.height;
  out.pixels.resize(static_cast<std::size_t>(m.width) * m.height);
  const uint8_t* memory = s.memory();
  // Masking with size minus one wraps an address correctly only while the memory size is a power
  // of two.
  constexpr uint32_t kWrap = Svga::kMemoryBytes - 1;
  const unsigned step = m.bytes_per_pixel();
  std::array<uint32_t, 256> colour{};
  if (m.bits == 8)
    for (unsigned i = 0; i < 256; ++i) colour[i] = dac_colour(vga, i & vga.dac_mask);
  // Null for 8 and 32 bits, which have branches of their own below. The last branch reads this
  // table for every other depth, so a new depth needs its own branch.
  const uint32_t* table = m.bits == 15 || m.bits == 16 ? direct_colours(m.bits).data() : nullptr;
  std::vector<uint8_t> line;
  for (unsigned y = 0; y < m.height; ++y) {
    const uint32_t row = (s.display_offset() + y * s.pitch) & kWrap;
    uint32_t* px = &out.pixels[static_cast<std::size_t>(y) * m.width];
    // A line that runs past the end of memory goes on from its start: copied out whole first.
    const uint8_t* p = memory + row;
    // A line that ends exactly on the last byte of memory is still read in place.
    if (row + m.width * step > Svga::kMemoryBytes) {
      line.resize(m.width * step);
      for (uint32_t i = 0; i < line.size(); ++i) line[i] = memory[(row + i) & kWrap];
      p = line.data();
    }
    if (m.bits == 8) {
      for (unsigned x = 0; x < m.width; ++x) px[x] = colour[p[x]];
    } else if (m.bits == 32) {
      for (unsigned x = 0; x < m.width; ++x, p += 4)
        px[x] = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    } else {
      // The low byte comes first: bytes 00h, F8h index entry F800h.
      for (unsigned x = 0; x < m.width; ++x, p += 2) px[x] = table[p[0] | p[1] << 8];
    }
  }
}

void render_cga(const Vga& vga, Image& out) {
  // One memory row a character row of (maximum scan line + 1) scan lines, the odd ones from the
  // second bank; word mode (04h, 05h) doubles the address, byte mode (06h) takes it as it is.
  const unsigned scans = (vga.crtc[0x09] & 0x1Fu) + 1;
  // With double scan each picture row stands for two display lines, so 400 lines give a height of
  // 200.
  const unsigned doubled = (vga.crtc[0x09] & 0x80) ? 2 : 1;
  const unsigned clocks = std::min(vga.crtc[0x01] + 1u, 128u);
  const bool word_mode = !(vga.crtc[0x17] & 0x40);
  const bool interleave = (vga.gc[5] & 0x20) != 0;
  out.width = static_cast<int>(clocks * 8);
  out.height = static_cast<int>(std::clamp(vga.display_lines() / doubled, 1u, 1024u));
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  std::array<uint32_t, 16> colour{};
  // The plane mask applies to the index before the palette lookup, so a disabled plane counts as a
  // 0 bit.
  for (unsigned i = 0; i < 16; ++i) colour[i] = dac_colour(vga, attribute_colour(vga, i & vga.plane_enable));
  const uint8_t* planes = vga.frame_buffer.data();
  const unsigned pitch = vga.line_offset() * 2u;
  for (int y = 0; y < out.height; ++y) {
    const unsigned row = static_cast<unsigned>(y) / scans, scan = static_cast<unsigned>(y) % scans;
    uint32_t* px = &out.pixels[static_cast<std::size_t>(y) * out.width];
    for (unsigned k = 0; k < clocks; ++k) {
      unsigned address = vga.display_start() + row * pitch + k;
      if (word_mode) address <<= 1;
      // Bit 13 is replaced, not added, and only the lowest scan bit chooses the bank. In word mode
      // with start 0, pitch 40 and two scans a row, y = 3 and k = 3 give 43, doubled to 56h, then
      // 2056h.
      address = ((address & ~0x2000u) | (scan & 1) << 13) & 0xFFFF;
      const uint8_t* group = &planes[address * 4];
      for (unsigned i = 0; i < 8; ++i) {
        unsigned value;
        if (interleave) {  // two bits a pixel: four from plane 0, then four from plane 1
          // The leftmost pixel sits in the top two bits: 1Bh gives the values 0, 1, 2, 3.
          const uint8_t b = group[i / 4];
          value = (b >> (6 - 2 * (i % 4))) & 3;
        } else {
          value = 0;
          // Plane p supplies bit p of the value, so 80h in planes 0 and 2 alone makes the first
          // dot colour 5.
          for (unsigned p = 0; p < 4; ++p) value |= ((group[p] >> (7 - i)) & 1u) << p;
        }
        px[k * 8 + i] = colour[value];
      }
    }
  }
}

}  // namespace vpc
