// What the monitor shows: the display state of the VGA turned into pixels. Screenshots, the
// window and the tests all draw through this one routine.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vga.h"

namespace vpc {

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row
};

// frame: the vertical retrace count, which gives the blink phases (cursor every 16 frames,
// blinking characters every 32).
void render_display(const Vga& vga, uint64_t frame, Image& out);

inline uint8_t dac_to_8bit(uint8_t level) { return static_cast<uint8_t>((level << 2) | (level >> 4)); }

}  // namespace vpc
