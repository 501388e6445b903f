// The transitions: the start effects on the text screen and the eleven screen effects that
// reveal the logo and wipe it away.
#include <cstring>

#include "loader/loader.h"

namespace loader {

namespace {

void sequencer(uint8_t index, uint8_t value) {
  pc::outb(0x3C4, index);
  pc::outb(0x3C5, value);
}
void graphics(uint8_t index, uint8_t value) {
  pc::outb(0x3CE, index);
  pc::outb(0x3CF, value);
}

void set_display_off(bool off) {
  pc::outb(0x3C4, 0x01);
  const uint8_t clocking = pc::inb(0x3C5);
  pc::outb(0x3C5, off ? clocking | 0x20 : clocking & ~0x20);
}

constexpr std::size_t kGlyphBytes = 8192;

// Every glyph row of the character generator shifted by one pixel, eight times, until the
// cells show only their backgrounds.
void glyph_slide(bool to_right) {
  uint8_t* glyphs = state().compose.data();
  static_assert(sizeof(LoaderState::compose) >= kGlyphBytes);
  for (int step = 0; step < 8; ++step) {
    font_access_on();
    std::memcpy(glyphs, pc::graphics_window(), kGlyphBytes);
    font_access_off();
    for (std::size_t i = 0; i < kGlyphBytes; ++i)
      glyphs[i] = static_cast<uint8_t>(to_right ? glyphs[i] >> 1 : glyphs[i] << 1);
    delay_hundredths(10);
    font_access_on();
    pc::video_copy(pc::graphics_window(), glyphs, kGlyphBytes);
    font_access_off();
  }
}

void copy_row(int y) {
  pc::video_copy(pc::graphics_window() + y * kWidth, state().picture.data() + y * kWidth, kWidth);
}
void copy_column(int x) {
  uint8_t* screen = pc::graphics_window();
  const uint8_t* picture = state().picture.data();
  for (int y = 0; y < 200; ++y) pc::video_copy(screen + y * kWidth + x, picture + y * kWidth + x, 1);
}

// After each step of a wipe the cycling goes on, and a second retrace paces the wipe.
void wipe_pause() {
  cycle_step();
  wait_vertical_retrace();
}

}  // namespace

void font_access_on() {
  sequencer(0x02, 0x04);
  sequencer(0x04, 0x07);
  graphics(0x05, 0x00);
  graphics(0x06, 0x04);
  graphics(0x04, 0x02);
}

void font_access_off() {
  sequencer(0x02, 0x03);
  sequencer(0x04, 0x03);
  graphics(0x05, 0x10);
  graphics(0x06, 0x0E);
  graphics(0x04, 0x00);
}

void run_start_effect(uint8_t effect) {
  // Numbers past the table do nothing, as effect 0 does.
  switch (effect) {
    case 1: fade_to_black(); break;
    case 2: glyph_slide(true); break;
    case 3: glyph_slide(false); break;
    default: break;
  }
}

void run_screen_effect(uint8_t effect) {
  switch (effect) {
    case 1:
      for (int y = 199; y >= 0; --y) copy_row(y), wipe_pause();
      break;
    case 2:
      for (int y = 0; y < 200; ++y) copy_row(y), wipe_pause();
      break;
    case 3:
      for (int x = 319; x >= 0; --x) copy_column(x), wipe_pause();
      break;
    case 4:
      for (int x = 0; x < 320; ++x) copy_column(x), wipe_pause();
      break;
    case 5:
      for (int i = 0; i < 100; ++i) copy_row(i), copy_row(199 - i), wipe_pause();
      break;
    case 6:
      for (int i = 0; i < 100; ++i) copy_row(99 - i), copy_row(100 + i), wipe_pause();
      break;
    case 7:
      for (int i = 0; i < 160; ++i) copy_column(i), copy_column(319 - i), wipe_pause();
      break;
    case 8:
      for (int i = 0; i < 160; ++i) copy_column(159 - i), copy_column(160 + i), wipe_pause();
      break;
    case 9: fade_in_picture(); break;
    case 10: fade_out_running(); break;
    default:
      // Effect 0, and the numbers past the table: the whole picture at once behind a dark display.
      set_display_off(true);
      pc::video_copy(pc::graphics_window(), state().picture.data(), kPixels);
      set_display_off(false);
      break;
  }
}

}  // namespace loader
