// The graphics modes as the CRT controller scans them out of the four planes.
#include <algorithm>
#include <array>
#include <vector>

#include "platform/render/render.h"

namespace vpc {

namespace {

constexpr unsigned kMaxWidth = 2048, kMaxHeight = 1024;

// Where one shown row of pixels starts in memory, and by how many pixels it is panned.
struct ScanRow {
  unsigned address;
  unsigned pan;
};

struct Geometry {
  unsigned width, height;
  unsigned lines_per_row;  // scan lines per row of memory: maximum scan line and double scan
  unsigned pitch;          // memory addresses per row
};

Geometry geometry(const Vga& vga, unsigned pixels_per_clock) {
  Geometry g{};
  g.width = std::min((vga.crtc[0x01] + 1u) * pixels_per_clock, kMaxWidth);
  g.lines_per_row = ((vga.crtc[0x09] & 0x1F) + 1u) * ((vga.crtc[0x09] & 0x80) ? 2u : 1u);
  g.height = std::clamp(vga.display_lines() / g.lines_per_row, 1u, kMaxHeight);
  g.pitch = vga.line_offset() * 2u;
  return g;
}

// The line compare register restarts the picture at address 0 below the scan line it names,
// and, when the attribute mode asks for it, without the panning of the part above.
ScanRow scan_row(const Vga& vga, const Geometry& g, unsigned row, unsigned pan) {
  const unsigned scan = row * g.lines_per_row;
  const unsigned split = vga.line_compare();
  // The byte panning field of the preset row scan register moves the start by whole addresses.
  const unsigned start = vga.display_start() + ((vga.crtc[0x08] >> 5) & 3);
  if (scan <= split) return {start + row * g.pitch, pan};
  const unsigned rows_below = (scan - split - 1) / g.lines_per_row;
  return {rows_below * g.pitch, (vga.attribute_mode & 0x20) ? 0u : pan};
}

void render_256(const Vga& vga, Image& out) {
  // Each address holds four pixels, one per plane: in chain-4 they are four consecutive bytes
  // of the processor's window, unchained (mode X) the same byte of each plane.
  const Geometry g = geometry(vga, 4);
  out.width = static_cast<int>(g.width);
  out.height = static_cast<int>(g.height);
  out.pixels.resize(static_cast<std::size_t>(g.width) * g.height);
  std::array<uint32_t, 256> colour;
  for (unsigned i = 0; i < 256; ++i) colour[i] = dac_colour(vga, i & vga.dac_mask);
  const unsigned pan = (vga.pel_panning & 7) >> 1;
  const uint8_t* planes = vga.frame_buffer.data();
  // Chained, memory holds the processor's bytes in the order the CRTC's doubleword mode scans
  // them. Unchained, the CRTC's addressing mode decides which plane offset an address reads:
  // byte mode (mode X) the address itself, word mode twice it, doubleword mode four times.
  const bool chained = (vga.seq[4] & 0x08) != 0;
  const unsigned shift = chained ? 0u : (vga.crtc[0x14] & 0x40) ? 2u : (vga.crtc[0x17] & 0x40) ? 0u : 1u;
  for (unsigned y = 0; y < g.height; ++y) {
    const ScanRow r = scan_row(vga, g, y, pan);
    uint32_t* px = &out.pixels[static_cast<std::size_t>(y) * g.width];
    if (shift == 0) {
      const unsigned first = r.address * 4 + r.pan;
      for (unsigned x = 0; x < g.width; ++x) px[x] = colour[planes[(first + x) & 0x3FFFF]];
      continue;
    }
    for (unsigned x = 0; x < g.width; ++x) {
      const unsigned dot = x + r.pan;
      const unsigned offset = ((r.address + dot / 4) << shift) & 0xFFFF;
      px[x] = colour[planes[offset * 4 + dot % 4]];
    }
  }
}

// A plane's byte spread into the low bits of eight nibbles, leftmost dot first.
constexpr std::array<uint32_t, 256> kSpread = [] {
  std::array<uint32_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v)
    for (unsigned i = 0; i < 8; ++i) t[v] |= ((v >> (7 - i)) & 1u) << (4 * i);
  return t;
}();

void render_16(const Vga& vga, Image& out) {
  const auto& spread = kSpread;
  const Geometry g = geometry(vga, 8);
  out.width = static_cast<int>(g.width);
  out.height = static_cast<int>(g.height);
  out.pixels.resize(static_cast<std::size_t>(g.width) * g.height);
  std::array<uint32_t, 16> colour;
  for (unsigned i = 0; i < 16; ++i) colour[i] = dac_colour(vga, attribute_colour(vga, i));
  // Colours by plane enable, so that the planes' four bits index them directly.
  std::array<uint32_t, 16> shown;
  for (unsigned i = 0; i < 16; ++i) shown[i] = colour[i & vga.plane_enable];
  const unsigned pan = vga.pel_panning & 7;
  const uint8_t* planes = vga.frame_buffer.data();
  // One line of dots, eight from each address, with room for the panned-in group at its end.
  std::vector<uint32_t> line(g.width + 16);
  for (unsigned y = 0; y < g.height; ++y) {
    const ScanRow r = scan_row(vga, g, y, pan);
    const unsigned groups = (g.width + r.pan + 7) / 8;
    for (unsigned k = 0; k < groups; ++k) {
      const uint8_t* group = &planes[((r.address + k) & 0xFFFF) * 4];
      uint32_t* d = &line[k * 8];
      const uint32_t dots =
          spread[group[0]] | spread[group[1]] << 1 | spread[group[2]] << 2 | spread[group[3]] << 3;
      for (unsigned i = 0; i < 8; ++i) d[i] = shown[(dots >> (4 * i)) & 15];
    }
    std::copy_n(line.begin() + r.pan, g.width, out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * g.width);
  }
}

}  // namespace

void render_graphics(const Vga& vga, Image& out) {
  if (!(vga.crtc[0x17] & 0x01))  // the CGA's banks: row scan bit 0 on address bit 13
    render_cga(vga, out);
  else if (vga.colour_256())
    render_256(vga, out);
  else
    render_16(vga, out);
}

}  // namespace vpc
