// The intro's start-up, frame loop and shutdown.
#include "loader/loader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/run_state.h"

namespace loader {

LoaderState& state() { return pc::run_state<LoaderState>(); }

// The picture is copied because shutdown may clear it, while the text and song stay views of the
// caller's memory, which must outlive the run.
void init_state(LoaderState& s, const LoaderContent& content) {
  s.settings = content.settings;
  s.picture_block = content.picture_block;
  std::memcpy(s.picture.data(), content.picture_block->data() + kPaletteBytes, kPixels);
  s.text = content.scroll_text.data();
  // Limited before the cast: 70,000 bytes become 7,000, where the cast alone would wrap to 4,464.
  s.text_size = static_cast<uint16_t>(std::min(content.scroll_text.size(), kMaxScrollText));
  s.song = content.song;
  s.slots = kShippedSlots;
  s.colour_map.fill(129);
}

void wait_vertical_retrace() { pc::poll_port(0x3DA, 0x08, 0x08); }

void run_frame() {
  cycle_step();
  scroll_step();
  motion_step();
  compose_step();
}

namespace {

void run(LoaderState& s) {
  // Start-up, in this order.
  run_start_effect(s.settings.start_effect);
  for (int i = 0; i < 64; ++i) s.exit_line[i] = kExitLineScrambled[i] ^ kExitLineKey;
  pc::bios_set_mode(0x13);
  // Comes before the hook, since the first tick already reads the player.
  player_init();
  s.old_timer_vector = pc::dos_get_vector(0x1C);
  pc::dos_set_vector(0x1C, &timer_tick, &s);
  load_picture_palette();
  run_screen_effect(s.settings.reveal_effect);
  font_setup();

  // The frame loop: the key test follows a whole frame, so one frame is always drawn.
  do {
    run_frame();
  } while (!pc::bios_key_waiting());

  // Shutdown, in this order.
  pc::bios_read_key();
  // Effects 0 to 9 copy the picture to the screen, so zeros make them wipe it to colour 0. Effect
  // 10 fades the palette instead.
  if (s.settings.exit_effect != 10) s.picture.fill(0);
  run_screen_effect(s.settings.exit_effect);
  // Unhooked before the speaker goes off, or a later tick could start another note.
  pc::dos_set_vector(0x1C, s.old_timer_vector);
  speaker_off();
  pc::bios_set_mode(0x03);
  uint8_t* text = pc::text_memory();
  // Written after the mode set, which clears text memory; each cell is a character, then its
  // attribute.
  for (int i = 0; i < 64; ++i) {
    text[i * 2] = s.exit_line[i];
    text[i * 2 + 1] = 0x07;
  }
  pc::dos_putchar(0x0D);
  pc::dos_exit(0);
}

}  // namespace

int loader_run(const LoaderContent& content) {
  LoaderState& s = state();
  init_state(s, content);
  run(s);
  return 0;
}

}  // namespace loader

int loader_main(std::string_view) { return loader::loader_run(loader::shipped_content()); }
