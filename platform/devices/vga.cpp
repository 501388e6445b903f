#include "platform/devices/vga.h"

#include <algorithm>
#include <cstring>

namespace vpc {

namespace {

constexpr uint8_t kTextAttributePalette[16] = {0,  1,  2,  3,  4,  5,  20, 7,
                                               56, 57, 58, 59, 60, 61, 62, 63};

// Register values the BIOS programs for the two modes the programs use.
constexpr uint8_t kSeqText[5] = {0x03, 0x00, 0x03, 0x00, 0x02};
constexpr uint8_t kSeq13h[5] = {0x03, 0x01, 0x0F, 0x00, 0x0E};
constexpr uint8_t kGcText[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
constexpr uint8_t kGc13h[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
constexpr uint8_t kCrtcText[25] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                   0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                   0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr uint8_t kCrtc13h[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                  0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                  0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};

}  // namespace

void load_text_palette(std::array<Rgb6, 256>& dac) {
  dac.fill({0, 0, 0});
  // The 64 EGA colours: bits 0-2 blue, green, red at 2/3, bits 3-5 the same at 1/3.
  for (int i = 0; i < 64; ++i) {
    auto level = [i](int hi_bit, int lo_bit) {
      return static_cast<uint8_t>(((i >> hi_bit) & 1) * 42 + ((i >> lo_bit) & 1) * 21);
    };
    dac[i] = {level(2, 5), level(1, 4), level(0, 3)};
  }
}

void load_vga_palette(std::array<Rgb6, 256>& dac) {
  std::array<Rgb6, 256> ega{};
  load_text_palette(ega);
  for (int i = 0; i < 16; ++i) dac[i] = ega[kTextAttributePalette[i]];
  constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) dac[16 + i] = {greys[i], greys[i], greys[i]};
  // Nine rings of 24 hues: three intensities times three saturations.
  constexpr uint8_t rings[9][5] = {{0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                   {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                   {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  int n = 32;
  for (const auto& v : rings) {
    const uint8_t lo = v[0], hi = v[4];
    const uint8_t up[5] = {v[0], v[1], v[2], v[3], v[4]};
    for (int k = 0; k < 5; ++k) dac[n++] = {up[k], lo, hi};      // blue to magenta
    for (int k = 3; k >= 0; --k) dac[n++] = {hi, lo, up[k]};     // magenta to red
    for (int k = 1; k < 5; ++k) dac[n++] = {hi, up[k], lo};      // red to yellow
    for (int k = 3; k >= 0; --k) dac[n++] = {up[k], hi, lo};     // yellow to green
    for (int k = 1; k < 5; ++k) dac[n++] = {lo, hi, up[k]};      // green to cyan
    for (int k = 3; k >= 1; --k) dac[n++] = {lo, up[k], hi};     // cyan back toward blue
  }
  for (; n < 256; ++n) dac[n] = {0, 0, 0};
}

Vga::Vga() {
  std::copy(std::begin(kTextAttributePalette), std::end(kTextAttributePalette), attribute_palette.begin());
}

void Vga::set_mode(uint8_t new_mode, const uint8_t* font8x16) {
  mode = new_mode;
  const bool graphics = new_mode == 0x13;
  std::copy_n(graphics ? kSeq13h : kSeqText, 5, seq.begin());
  std::copy_n(graphics ? kGc13h : kGcText, 9, gc.begin());
  std::copy_n(graphics ? kCrtc13h : kCrtcText, 25, crtc.begin());
  std::copy(std::begin(kTextAttributePalette), std::end(kTextAttributePalette), attribute_palette.begin());
  attribute_mode = graphics ? 0x41 : 0x0C;
  if (graphics) {
    load_vga_palette(dac);
    frame_buffer.fill(0);
  } else {
    load_text_palette(dac);
    for (std::size_t i = 0; i < text.size(); i += 2) {
      text[i] = ' ';
      text[i + 1] = 0x07;
    }
    plane2.fill(0);
    for (int ch = 0; ch < 256; ++ch) std::memcpy(&plane2[ch * 32], font8x16 + ch * 16, 16);
  }
  dac_write_index = dac_write_phase = dac_read_index = dac_read_phase = 0;
  dac_reading = false;
}

uint8_t* Vga::graphics_window() {
  // Chain-4 (mode 13h): the linear frame buffer. Planar access: the plane the graphics controller
  // reads, which is the plane the sequencer writes when a program maps one plane at a time.
  if (seq[4] & 0x08) return frame_buffer.data();
  if ((gc[4] & 3) == 2) return plane2.data();
  return frame_buffer.data();
}

void Vga::write_port(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C0:
      if (!attr_flip) {
        attr_index = value & 0x1F;
      } else if (attr_index < 16) {
        attribute_palette[attr_index] = value & 0x3F;
      } else if (attr_index == 0x10) {
        attribute_mode = value;
      }
      attr_flip = !attr_flip;
      break;
    case 0x3C4: seq_index = value & 7; break;
    case 0x3C5: if (seq_index < seq.size()) seq[seq_index] = value; break;
    case 0x3C7:
      dac_read_index = value;
      dac_read_phase = 0;
      dac_reading = true;
      break;
    case 0x3C8:
      dac_write_index = value;
      dac_write_phase = 0;
      dac_reading = false;
      break;
    case 0x3C9: {
      const uint8_t level = value & 0x3F;
      if (dac_write_phase == 0) dac_latch.r = level;
      else if (dac_write_phase == 1) dac_latch.g = level;
      else {
        dac_latch.b = level;
        dac[dac_write_index] = dac_latch;
      }
      if (++dac_write_phase == 3) {
        dac_write_phase = 0;
        ++dac_write_index;
      }
      break;
    }
    case 0x3CE: gc_index = value & 0x0F; break;
    case 0x3CF: if (gc_index < gc.size()) gc[gc_index] = value; break;
    case 0x3D4: crtc_index = value & 0x1F; break;
    case 0x3D5: if (crtc_index < crtc.size()) crtc[crtc_index] = value; break;
    default: break;
  }
}

uint8_t Vga::read_port(uint16_t port, Nanos now) {
  switch (port) {
    case 0x3C1: return attr_index < 16 ? attribute_palette[attr_index] : attribute_mode;
    case 0x3C5: return seq_index < seq.size() ? seq[seq_index] : 0xFF;
    case 0x3C7: return dac_reading ? 0x03 : 0x00;
    case 0x3C8: return dac_write_index;
    case 0x3C9: {
      const Rgb6& e = dac[dac_read_index];
      const uint8_t v = dac_read_phase == 0 ? e.r : dac_read_phase == 1 ? e.g : e.b;
      if (++dac_read_phase == 3) {
        dac_read_phase = 0;
        ++dac_read_index;
      }
      return v;
    }
    case 0x3CF: return gc_index < gc.size() ? gc[gc_index] : 0xFF;
    case 0x3D4: return crtc_index;
    case 0x3D5: return crtc_index < crtc.size() ? crtc[crtc_index] : 0xFF;
    case 0x3DA:
      attr_flip = false;
      return status_at(now);
    default: return 0xFF;
  }
}

uint8_t Vga::status_at(Nanos t) {
  const int64_t dot = dots_at(t) % kDotsPerFrame;
  const int64_t line = dot / kDotsPerLine;
  const int64_t column = dot % kDotsPerLine;
  uint8_t status = 0;
  if (line >= kVisibleLines || column >= kActiveDots) status |= 0x01;
  if (line >= kRetraceFirstLine && line < kRetraceFirstLine + kRetraceLines) status |= 0x08;
  return status;
}

Nanos Vga::next_status_match(Nanos from, uint8_t mask, uint8_t want) {
  mask &= 0x09;
  want &= mask;
  if (mask == 0) return from;
  if ((want & 0x08) && (mask & 0x01) && !(want & 0x01)) return kNever;  // retrace is always blanked
  int64_t dot = dots_at(from);
  // The status is constant between these boundaries; walk them, jumping the shown lines in one
  // step whenever the condition cannot hold inside them.
  for (int guard = 0; guard < 4 * static_cast<int>(kLinesPerFrame) + 8; ++guard) {
    const int64_t frame_base = dot - dot % kDotsPerFrame;
    const int64_t in_frame = dot - frame_base;
    const int64_t line = in_frame / kDotsPerLine;
    const int64_t column = in_frame % kDotsPerLine;
    const uint8_t status = static_cast<uint8_t>(((line >= kVisibleLines || column >= kActiveDots) ? 1 : 0) |
                                                ((line >= kRetraceFirstLine && line < kRetraceFirstLine + kRetraceLines) ? 8 : 0));
    if ((status & mask) == want) {
      const Nanos t = time_of_dot(dot);
      return t < from ? from : t;
    }
    int64_t next;
    if (line < kVisibleLines) {
      if ((mask & 0x08) && (want & 0x08)) next = kVisibleLines * kDotsPerLine;  // no retrace in shown lines
      else next = column < kActiveDots ? line * kDotsPerLine + kActiveDots : (line + 1) * kDotsPerLine;
    } else if (line < kRetraceFirstLine) {
      next = kRetraceFirstLine * kDotsPerLine;
    } else if (line < kRetraceFirstLine + kRetraceLines) {
      next = (kRetraceFirstLine + kRetraceLines) * kDotsPerLine;
    } else {
      next = kDotsPerFrame;
    }
    dot = frame_base + next;
  }
  return kNever;
}

}  // namespace vpc
