// A card set to a mode, with its index registers written as a program writes them, and the
// picture the monitor shows of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/devices/vga.h"
#include "platform/machine.h"
#include "platform/render/render.h"

namespace vpc::testing {

struct VgaCard {
  Vga vga;
  explicit VgaCard(uint8_t mode) { vga.set_mode(mode, rom_font_8x16()); }
  void seq(uint8_t i, uint8_t v) { port(0x3C4, i, v); }
  void gc(uint8_t i, uint8_t v) { port(0x3CE, i, v); }
  void crtc(uint8_t i, uint8_t v) { port(0x3D4, i, v); }
  void attribute(uint8_t i, uint8_t v) {
    vga.read_port(0x3DA, 0);
    vga.write_port(0x3C0, static_cast<uint8_t>(i | 0x20));
    vga.write_port(0x3C0, v);
  }
  void port(uint16_t index_port, uint8_t i, uint8_t v) {
    vga.write_port(index_port, i);
    vga.write_port(static_cast<uint16_t>(index_port + 1), v);
  }
  Image picture(uint64_t frame = 0) const {
    Image image;
    render_display(vga, frame, image);
    return image;
  }
  uint32_t dac(unsigned index) const { return dac_rgb(vga.dac[index]); }
};

inline uint32_t at(const Image& image, int x, int y) {
  return image.pixels[static_cast<std::size_t>(y * image.width + x)];
}

}  // namespace vpc::testing
