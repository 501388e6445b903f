// The intro: state of one run and the routines of its frame loop, effects and music.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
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
constexpr int kWidth = 320;
constexpr std::size_t kMaxScrollText = 7000;
constexpr std::size_t kSongBytes = 10000;
constexpr int kSongHeaderBytes = 36;

using PictureBlock = std::array<uint8_t, kPaletteBytes + kPixels>;  // palette, then 320 x 200

// The built-in content blocks.
extern const LoaderSettings kShippedSettings;
extern const PictureBlock kPictureBlock;
extern const std::array<uint8_t, 5 * 4096> kFontSlots;  // slot 0: the intro's own 8x16 set
extern const std::array<uint8_t, 64> kExitLineScrambled;
extern const uint8_t kExitLineKey;
extern const std::span<const uint8_t> kScrollText;
extern const std::array<uint8_t, kSongBytes> kSong;

// What a run shows and plays. The shipped run uses the built-in blocks; tests and the fuzz target
// bring their own.
struct LoaderContent {
  LoaderSettings settings{};
  const PictureBlock* picture_block = nullptr;
  std::span<const uint8_t> scroll_text;  // the first 7,000 bytes are read at most
  std::span<const uint8_t> song;
};
LoaderContent shipped_content();

struct CycleSlot {
  uint8_t low, high, delay, mode, counter;
};
extern const std::array<CycleSlot, 16> kShippedSlots;

struct TextBand {
  uint16_t band_top = 165;
  uint16_t top_limit = 0;
  uint16_t bottom_limit = 165;
  uint8_t motion = 1;  // 0 down, 1 up, 4 still; anything else moves up
  uint16_t window_left = 0;
  uint16_t window_right = 319;  // text in columns window_left .. window_right-1
  std::array<uint16_t, 8> protected_colours{277, 277, 277, 277, 277, 277, 277, 277};
};

constexpr int kBandRows = 34;
constexpr int kBandColumns = 328;  // 320 shown, 8 staging columns for the glyph being placed
constexpr int kBandLowestTop = 199 - (kBandRows - 1);  // the lowest band_top that stays on screen

struct Player {
  uint8_t music_on = 0;
  uint16_t note_index = 65535;
  uint16_t note_count = 0;
  uint16_t tick_counter = 0;
  uint16_t sound_off_tick = 0;
  uint16_t note_end_tick = 0;
};

// Everything one run of the intro changes. Built-in content stays read-only; what the program
// changes of it (the picture, the exit line) is copied here first.
struct LoaderState {
  LoaderSettings settings{};
  const PictureBlock* picture_block = &kPictureBlock;  // palette for the fades and Pr
  std::array<uint8_t, kPixels> picture{};              // cleared at shutdown before the exit effect
  std::array<uint8_t, 64> exit_line{};
  pc::Vector old_timer_vector{};

  // Scroll text reader.
  const uint8_t* text = nullptr;
  uint16_t text_size = 0;
  uint16_t text_index = 65535;
  bool text_ran_out = false;  // a read went past the last byte
  std::array<uint8_t, 5> argument{};
  bool argument_closed = false;  // the last argument ended with ']'

  // Band, font and scroll state.
  TextBand band;
  uint8_t font_number = 3;
  uint8_t double_height = 0;
  const uint8_t* glyph_source = nullptr;
  uint16_t font_height = 16;  // bytes per glyph of the source
  uint16_t glyph_height = 16;
  uint16_t top_offset = 8;
  uint16_t scroll_speed = 4;
  uint16_t row_length = 324;
  uint16_t pixel_counter = 8;
  std::array<uint8_t, 256 * 8> font_8x8{};  // the BIOS 8x8 set completed to 256 characters
  std::array<std::array<uint8_t, kBandColumns>, kBandRows> band_buffer{};
  std::array<std::array<uint8_t, 8>, kBandRows> glyph_cell{};
  std::array<uint8_t, 256> colour_map{};
  std::array<uint8_t, 39> colour_list{};  // Tg leaves the entries above its count as they were
  // The compose buffer; before the frame loop the glyph slide uses it for the character generator.
  std::array<uint8_t, kBandRows * kWidth> compose{};

  // Palette.
  std::array<CycleSlot, 16> slots{};
  std::array<uint8_t, kPaletteBytes> palette_work{};

  // Music.
  std::span<const uint8_t> song;
  Player player;
};

// The state of the running intro (platform/run_state.h).
LoaderState& state();
// The state at program start: the shipped band, slots, colour map and player over the content.
void init_state(LoaderState& s, const LoaderContent& content);
// The whole run of the intro over the given content; ends through DOS exit.
int loader_run(const LoaderContent& content);

// Frame loop (run_frame calls these in this order).
void run_frame();
void cycle_step();
void scroll_step();
void motion_step();
void compose_step();
void wait_vertical_retrace();

// Scroll text and markup.
constexpr int kEndReport = -1;
uint8_t next_text_byte();
int read_markup(uint8_t ch);  // a character to show, or kEndReport
uint16_t read_argument();
uint16_t parse_decimal(const std::array<uint8_t, 5>& argument);
// The character of the next glyph: the markup before it run, the end mark shown as a blank and
// the reading started over.
uint8_t next_character();

// Text band and fonts.
void font_setup();
void fill_colour_map(uint8_t colour);
int colour_count(int style);  // N of a style, 0 for a style that does not exist
void build_colour_map(int style, const uint8_t* list);

// Palette.
void load_picture_palette();
void rotate_toward_low(uint8_t low, uint8_t high);
void rotate_toward_high(uint8_t low, uint8_t high);
void fade_to_black();
void fade_in_picture();
void fade_out_running();
void set_colour(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue);
void restore_colours(uint16_t first, uint16_t count);

// Transitions.
void run_start_effect(uint8_t effect);
void run_screen_effect(uint8_t effect);
void font_access_on();
void font_access_off();

// Music and delays.
void player_init();
void timer_tick(void* context);
void next_note(LoaderState& s);
void music_command(uint8_t value);
void speaker_on();
void speaker_off();
void set_speaker_frequency(uint16_t hz);
void delay_hundredths(uint16_t n);

}  // namespace loader

int loader_main(std::string_view command_tail);
