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
// blinking characters every 32). The picture has one pixel per dot of the mode as the CRT
// controller times it: text 720x400 (9-dot cells; 40 columns with doubled dots), mode 13h
// 320x200, mode 12h 640x480, an unchained mode at whatever its CRTC programs (320x240 ...).
void render_display(const Vga& vga, uint64_t frame, Image& out);

// A text screen as colour numbers, the attribute controller's colours 0-15, and the colour each
// shows: the picture render_display draws, for a palette file without the true-colour picture.
// False, and nothing drawn, when the monitor shows no text (a graphics mode, the screen off).
struct NumberedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> numbers;   // row by row
  std::vector<uint32_t> colours;  // 0x00RRGGBB of each number
};
bool render_text_numbers(const Vga& vga, uint64_t frame, NumberedImage& out);

// The graphics modes (the graphics controller's graphics bit set): 256 colours, chained or
// not, and the 16-colour planar modes, with display start, pel panning and the split screen.
void render_graphics(const Vga& vga, Image& out);

// An SVGA mode (vga_svga.h) at its own size: 256 colours through the DAC, or direct colour.
void render_svga(const Vga& vga, Image& out);

// The CGA's graphics modes (04h-06h): two banks of scan lines, 4 or 2 colours.
void render_cga(const Vga& vga, Image& out);

// The DAC entry an attribute controller colour (0-15) shows, through the palette registers
// and the colour select register.
uint8_t attribute_colour(const Vga& vga, unsigned index);

// A front end's copy of the display: redraws only when something the monitor shows has changed,
// which for a text screen waiting for a key is one frame in eight (the cursor blink).
class DisplayCache {
 public:
  // Returns true when image() is new.
  bool update(const Vga& vga, uint64_t frame);
  const Image& image() const { return image_; }

 private:
  bool valid_ = false;
  std::vector<uint8_t> registers_;  // every register the picture depends on, and the blink phases
  std::vector<uint8_t> memory_;     // the text window and the glyphs, or the graphics planes
  Image image_;
};

inline uint8_t dac_to_8bit(uint8_t level) { return static_cast<uint8_t>((level << 2) | (level >> 4)); }
inline uint32_t dac_rgb(const Rgb6& c) {
  return static_cast<uint32_t>(dac_to_8bit(c.r)) << 16 | static_cast<uint32_t>(dac_to_8bit(c.g)) << 8 |
         dac_to_8bit(c.b);
}

// What the DAC shows for an entry, at the width it was loaded with (6 bits, or 8 after AX=4F08h).
inline uint32_t dac_colour(const Vga& vga, unsigned entry) {
  const Rgb6& c = vga.dac[entry & 0xFF];
  if (vga.dac_bits != 8) return dac_rgb(c);
  return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

}  // namespace vpc
