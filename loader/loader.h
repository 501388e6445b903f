// The intro: state of one run and the routines of its frame loop, effects and music.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/pc.h"

namespace loader {

struct LoaderSettings {
  uint8_t start_effect;   // 0-3
  uint8_t reveal_effect;  // 0-10
  uint8_t exit_effect;    // 0-10
};

constexpr int kPaletteBytes = 768;
constexpr int kPixels = 64000;

// The built-in content blocks.
extern const LoaderSettings kShippedSettings;
extern const std::array<uint8_t, kPaletteBytes + kPixels> kPictureBlock;  // palette, then 320 x 200
extern const std::array<uint8_t, 5 * 4096> kFontSlots;  // slot 0: the intro's own 8x16 set
extern const std::array<uint8_t, 64> kExitLineScrambled;
extern const uint8_t kExitLineKey;

// Everything one run of the intro changes. Built-in content stays read-only; what the program
// changes of it (the picture, the exit line) is copied here first.
struct LoaderState {
  LoaderSettings settings{};
  std::array<uint8_t, kPixels> picture{};  // cleared at shutdown before the exit effect
  std::array<uint8_t, 64> exit_line{};
  pc::Vector old_timer_vector{};
};

LoaderState& state();

// Frame loop (run_frame calls these in this order).
void run_frame();
void cycle_step();
void scroll_step();
void motion_step();
void compose_step();

// Effects, palette, band, music.
void run_start_effect(uint8_t effect);
void run_screen_effect(uint8_t effect);
void load_picture_palette();
void font_setup();
void player_init();
void timer_tick(void*);
void speaker_off();
void wait_vertical_retrace();

}  // namespace loader

int loader_main(std::string_view command_tail);
