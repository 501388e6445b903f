// The frame steps and effects as far as the intro has them so far: the retrace pacing of the
// loop, the picture's palette, the display-off copy, and a silent timer hook.
#include <cstring>

#include "loader/loader.h"

namespace loader {

void load_picture_palette() {
  pc::outb(0x3C8, 0);
  for (int i = 0; i < kPaletteBytes; ++i) pc::outb(0x3C9, kPictureBlock[i]);
}

void cycle_step() { wait_vertical_retrace(); }
void scroll_step() {}
void motion_step() {}
void compose_step() { wait_vertical_retrace(); }
void font_setup() {}

void run_start_effect(uint8_t) {}

void run_screen_effect(uint8_t) {
  // Display off, the whole picture copied, display on: the screen changes at once.
  pc::outb(0x3C4, 0x01);
  const uint8_t clocking = pc::inb(0x3C5);
  pc::outb(0x3C5, clocking | 0x20);
  std::memcpy(pc::graphics_window(), state().picture.data(), kPixels);
  pc::outb(0x3C4, 0x01);
  pc::outb(0x3C5, clocking & ~0x20);
}

void player_init() {}

void speaker_off() { pc::outb(0x61, pc::inb(0x61) & 0xFC); }

void timer_tick(void*) { speaker_off(); }

}  // namespace loader
