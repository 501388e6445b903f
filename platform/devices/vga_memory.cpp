// Processor access to video memory through the sequencer and the graphics controller.
#include "platform/devices/vga.h"

namespace vpc {

namespace {

uint8_t rotate_right(uint8_t v, unsigned n) {
  n &= 7;
  return n ? static_cast<uint8_t>(v >> n | v << (8 - n)) : v;
}

}  // namespace

uint8_t& Vga::plane_byte(unsigned plane, uint32_t offset) {
  offset &= 0xFFFF;
  if (graphics()) return frame_buffer[offset * 4 + (plane & 3)];
  // Text modes: planes 0 and 1 hold characters and attributes at even offsets, as odd/even
  // addressing puts them; plane 2 is the character generator. Nothing is shown of the rest.
  switch (plane & 3) {
    case 0:
      if (!(offset & 1)) return text[offset & 0x7FFF];
      break;
    case 1:
      if (!(offset & 1)) return text[(offset & 0x7FFF) + 1];
      break;
    case 2: return plane2[offset];
    default: break;
  }
  sink_ = 0;
  return sink_;
}

bool Vga::window_offset(uint32_t address, uint32_t& offset) const {
  static constexpr uint32_t kBase[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
  static constexpr uint32_t kSize[4] = {0x20000, 0x10000, 0x8000, 0x8000};
  const unsigned map = (gc[6] >> 2) & 3;
  if (address < kBase[map] || address - kBase[map] >= kSize[map]) return false;
  offset = address - kBase[map];
  return true;
}

uint8_t Vga::cpu_read(uint32_t address) {
  uint32_t a;
  // An SVGA mode: the window shows packed pixels, byte for byte.
  if (svga.active())
    return address - Svga::kWindowBase < Svga::kWindowBytes ? svga.window_byte(address - Svga::kWindowBase)
                                                            : 0xFF;
  if (!window_offset(address, a)) return 0xFF;
  unsigned plane_select;
  uint32_t offset;
  if (seq[4] & 0x08) {
    plane_select = a & 3;
    offset = a >> 2;
  } else if (!(gc[5] & 0x10)) {
    plane_select = gc[4] & 3;
    offset = a;
  } else {
    plane_select = (gc[4] & 2) | (a & 1);
    offset = a & ~1u;
  }
  for (unsigned p = 0; p < 4; ++p) latch[p] = plane_byte(p, offset);
  if (!(gc[5] & 0x08)) return latch[plane_select];
  // Read mode 1: a bit is set where every plane that counts matches the colour compare.
  uint8_t differ = 0;
  for (unsigned p = 0; p < 4; ++p) {
    if (!(gc[7] & (1u << p))) continue;
    differ |= static_cast<uint8_t>(latch[p] ^ ((gc[2] >> p) & 1 ? 0xFF : 0x00));
  }
  return static_cast<uint8_t>(~differ);
}

void Vga::cpu_write(uint32_t address, uint8_t value) {
  uint32_t a;
  if (svga.active()) {
    if (address - Svga::kWindowBase < Svga::kWindowBytes)
      svga.window_byte(address - Svga::kWindowBase) = value;
    return;
  }
  if (!window_offset(address, a)) return;
  uint8_t planes = seq[2] & 0x0F;
  uint32_t offset;
  if (seq[4] & 0x08) {
    planes &= static_cast<uint8_t>(1u << (a & 3));
    offset = a >> 2;
  } else if (!(seq[4] & 0x04)) {
    planes &= (a & 1) ? 0x0A : 0x05;
    offset = a & ~1u;
  } else {
    offset = a;
  }
  if (planes) write_planes(offset, value, planes);
}

void Vga::write_planes(uint32_t offset, uint8_t value, uint8_t planes) {
  const unsigned write_mode = gc[5] & 3;
  const unsigned function = (gc[3] >> 3) & 3;
  const uint8_t rotated = rotate_right(value, gc[3]);
  uint8_t mask = gc[8];
  if (write_mode == 3) mask &= rotated;
  for (unsigned p = 0; p < 4; ++p) {
    if (!(planes & (1u << p))) continue;
    uint8_t& target = plane_byte(p, offset);
    if (write_mode == 1) {
      target = latch[p];
      continue;
    }
    const uint8_t set_reset = (gc[0] >> p) & 1 ? 0xFF : 0x00;
    uint8_t data;
    switch (write_mode) {
      case 0: data = (gc[1] >> p) & 1 ? set_reset : rotated; break;
      case 2: data = (value >> p) & 1 ? 0xFF : 0x00; break;
      default: data = set_reset; break;
    }
    switch (function) {
      case 1: data &= latch[p]; break;
      case 2: data |= latch[p]; break;
      case 3: data ^= latch[p]; break;
      default: break;
    }
    target = static_cast<uint8_t>((data & mask) | (latch[p] & ~mask));
  }
}

Vga::Direct Vga::direct_kind() const {
  if (svga.active()) return Direct::svga;
  // Plain stores only where the graphics controller passes the byte through untouched.
  const bool plain = (gc[5] & 0x0B) == 0 && (gc[1] & 0x0F) == 0 && gc[3] == 0 && gc[8] == 0xFF;
  if (!plain) return Direct::none;
  if (graphics() && (seq[4] & 0x08) && (seq[2] & 0x0F) == 0x0F) return Direct::chained;
  const bool odd_even = !(seq[4] & 0x04) && (gc[5] & 0x10) && (gc[4] & 2) == 0;
  if (!graphics() && odd_even && (seq[2] & 0x0F) == 0x03) return Direct::text;
  return Direct::none;
}

void Vga::layout_changed() {
  // Only a change in what direct_window answers counts: a program that sets the map mask for
  // every pixel of an unchained picture changes nothing a processor has mapped.
  const unsigned signature = static_cast<unsigned>(direct_kind()) | ((gc[6] >> 2) & 3u) << 3 |
                             (svga.active() ? svga.window << 5 : 0u);
  if (signature == layout_signature_) return;
  layout_signature_ = signature;
  ++layout_generation_;
}

uint8_t* Vga::direct_window(uint32_t address, uint32_t* bytes) {
  uint32_t a;
  if (svga.active()) {
    // The window never runs past the end of memory: the last 64 KB is as far as it moves.
    if (address - Svga::kWindowBase >= Svga::kWindowBytes) return nullptr;
    const uint32_t offset = address - Svga::kWindowBase;
    if (bytes) *bytes = Svga::kWindowBytes - offset;
    return &svga.window_byte(offset);
  }
  if (!window_offset(address, a)) return nullptr;
  switch (direct_kind()) {
    case Direct::chained:
      if (a >= 0x10000) return nullptr;
      if (bytes) *bytes = 0x10000 - a;
      return &frame_buffer[a];
    case Direct::text:
      if (a >= text.size()) return nullptr;
      if (bytes) *bytes = static_cast<uint32_t>(text.size()) - a;
      return &text[a];
    default: return nullptr;
  }
}

uint8_t* Vga::graphics_window() {
  // Chain-4 (mode 13h): the linear frame buffer. Planar access in a text mode: the plane the
  // graphics controller reads, which is the plane the sequencer writes when a program maps one
  // plane at a time (the character generator).
  if (seq[4] & 0x08) return frame_buffer.data();
  if (!graphics() && (gc[4] & 3) == 2) return plane2.data();
  return frame_buffer.data();
}

}  // namespace vpc
