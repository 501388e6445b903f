// The VGA: DAC, sequencer, graphics controller, CRT controller, attribute palette, Input Status 1
// and video memory (the colour text window, plane 2 with the character generator, the mode 13h
// frame buffer). Ports 3C0h-3DAh land here; the raster timing comes from the clock.
#pragma once

#include <array>
#include <cstdint>

#include "platform/clock.h"

namespace vpc {

struct Rgb6 {
  uint8_t r, g, b;
};

class Vga {
 public:
  Vga();

  void write_port(uint16_t port, uint8_t value);
  uint8_t read_port(uint16_t port, Nanos now);

  // Input Status 1 at a given time, and the first time from `from` on at which
  // (status AND mask) equals want (kNever when it never does).
  static uint8_t status_at(Nanos t);
  static Nanos next_status_match(Nanos from, uint8_t mask, uint8_t want);

  // What the BIOS mode set loads: registers, fonts, colour table, cleared memory.
  void set_mode(uint8_t mode, const uint8_t* font8x16);

  uint8_t* graphics_window();  // A000h as currently mapped

  // State, read by the renderer and the dump.
  uint8_t mode = 3;
  std::array<Rgb6, 256> dac{};
  std::array<uint8_t, 8> seq{};
  std::array<uint8_t, 9> gc{};
  std::array<uint8_t, 25> crtc{};
  std::array<uint8_t, 16> attribute_palette{};
  uint8_t attribute_mode = 0x0C;  // line graphics and blink enabled

  std::array<uint8_t, 0x8000> text{};           // B800h window, character/attribute pairs
  std::array<uint8_t, 0x10000> plane2{};        // character generator, 32 bytes per glyph
  std::array<uint8_t, 0x10000> frame_buffer{};  // mode 13h, 320 x 200

  bool display_off() const { return (seq[1] & 0x20) != 0; }
  unsigned display_start() const { return (crtc[0x0C] << 8) | crtc[0x0D]; }
  unsigned cursor_location() const { return (crtc[0x0E] << 8) | crtc[0x0F]; }
  unsigned cell_height() const { return (crtc[0x09] & 0x1F) + 1; }
  unsigned line_offset() const { return crtc[0x13]; }
  bool cursor_hidden() const { return (crtc[0x0A] & 0x20) != 0 || (crtc[0x0A] & 0x1F) > (crtc[0x0B] & 0x1F); }

  // DAC port state machine
  uint8_t dac_write_index = 0, dac_write_phase = 0;
  uint8_t dac_read_index = 0, dac_read_phase = 0;
  bool dac_reading = false;
  Rgb6 dac_latch{};

 private:
  uint8_t seq_index = 0, gc_index = 0, crtc_index = 0;
  uint8_t attr_index = 0;
  bool attr_flip = false;
};

// The VGA BIOS default colour tables.
void load_text_palette(std::array<Rgb6, 256>& dac);
void load_vga_palette(std::array<Rgb6, 256>& dac);

}  // namespace vpc
