// Speaker music from the BIOS timer tick, and the pauses counted in ticks.
#include <algorithm>

#include "loader/loader.h"

namespace loader {

namespace {

constexpr uint16_t kOctaveBaseHz[9] = {33, 65, 131, 262, 523, 1047, 2093, 4186, 8372};
constexpr uint32_t kSemitoneRatio[12] = {10000, 10594, 11224, 11892, 12599, 13348,
                                         14142, 14983, 15874, 16817, 17817, 18877};
constexpr uint8_t kArticulationTenths[11] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

uint16_t word_at(std::span<const uint8_t> bytes, std::size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

}  // namespace

void speaker_on() { pc::outb(0x61, pc::inb(0x61) | 0x03); }
void speaker_off() { pc::outb(0x61, pc::inb(0x61) & 0xFC); }

void set_speaker_frequency(uint16_t hz) {
  const uint32_t divisor = 1193180u / hz;
  pc::outb(0x43, 0xB6);
  pc::outb(0x42, static_cast<uint8_t>(divisor & 0xFF));
  pc::outb(0x42, static_cast<uint8_t>(divisor >> 8));
}

void player_init() {
  LoaderState& s = state();
  s.player = Player{};
  // A header that counts more notes than the song holds plays the notes that are there.
  if (s.song.size() < static_cast<std::size_t>(kSongHeaderBytes)) return;
  const std::size_t held = (s.song.size() - kSongHeaderBytes) / 4;
  s.player.note_count = static_cast<uint16_t>(std::min<std::size_t>(word_at(s.song, 20), held));
}

void next_note(LoaderState& s) {
  Player& p = s.player;
  if (p.note_count == 0) {
    // No note to start: the speaker stays silent and every tick looks again.
    speaker_off();
    return;
  }
  ++p.note_index;
  if (p.note_index >= p.note_count) p.note_index = 0;
  const std::size_t at = kSongHeaderBytes + std::size_t{p.note_index} * 4;
  const uint8_t octave = s.song[at];
  const uint8_t pitch = s.song[at + 1] >> 4;
  // Articulations past the table are played as the shortest, an octave past it as a rest.
  const uint8_t articulation = std::min<uint8_t>(s.song[at + 1] & 0x0F, 10);
  const uint16_t ticks = word_at(s.song, at + 2) / 48;
  p.tick_counter = 0;
  if (pitch >= 1 && pitch <= 12 && octave <= 8) {
    const uint32_t hz = kOctaveBaseHz[octave] * kSemitoneRatio[pitch - 1] / 10000;
    set_speaker_frequency(static_cast<uint16_t>(hz));
    speaker_on();
    p.sound_off_tick = static_cast<uint16_t>(uint32_t{ticks} * kArticulationTenths[articulation] / 10);
    p.note_end_tick = ticks;
  } else {
    p.sound_off_tick = p.note_end_tick = ticks;
    speaker_off();
  }
}

void timer_tick(void* context) {
  LoaderState& s = context ? *static_cast<LoaderState*>(context) : state();
  Player& p = s.player;
  if (p.music_on == 0) {
    speaker_off();
  } else {
    ++p.tick_counter;
    if (p.tick_counter >= p.sound_off_tick) {
      speaker_off();
      if (p.tick_counter >= p.note_end_tick) next_note(s);
    }
  }
}

void music_command(uint8_t value) {
  Player& p = state().player;
  if (value == 2) {
    speaker_off();
    p.note_index = 65535;
    p.music_on = 1;
  } else {
    p.music_on = value;
  }
}

void delay_hundredths(uint16_t n) {
  const uint32_t ticks = std::min<uint32_t>(uint32_t{n} + 6, 65535) * 182 / 1000;
  uint32_t last = pc::bios_tick_count();
  for (uint32_t i = 0; i < ticks; ++i) {
    uint32_t now;
    while ((now = pc::bios_tick_count()) == last) {
    }
    last = now;
  }
}

}  // namespace loader
