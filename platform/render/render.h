// What the monitor shows: the display state of the VGA turned into pixels. Screenshots, the
// window and the tests all draw through this one routine.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/devices/vga.h"

namespace vpc {

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row
};

// frame: the vertical retrace count, which gives the blink phases (cursor every 16 frames,
// blinking characters every 32). Text mode is 720x400 (9-dot cells), mode 13h 320x200.
void render_display(const Vga& vga, uint64_t frame, Image& out);

// A front end's copy of the display: redraws only when something the monitor shows has changed,
// which for a text screen waiting for a key is one frame in eight (the cursor blink).
class DisplayCache {
 public:
  // Returns true when image() is new.
  bool update(const Vga& vga, uint64_t frame);
  const Image& image() const { return image_; }

 private:
  bool valid_ = false;
  uint8_t mode_ = 0, seq1_ = 0, attribute_mode_ = 0, phases_ = 0;
  std::array<Rgb6, 256> dac_{};
  std::array<uint8_t, 25> crtc_{};
  std::array<uint8_t, 16> palette_{};
  std::vector<uint8_t> memory_;  // the text window and the glyphs, or the frame buffer
  Image image_;
};

inline uint8_t dac_to_8bit(uint8_t level) { return static_cast<uint8_t>((level << 2) | (level >> 4)); }

}  // namespace vpc
