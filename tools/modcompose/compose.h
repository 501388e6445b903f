// Writes 4-channel tracker modules (31 samples, "M.K.") from notes and synthesized samples: the
// exit tune of the application generator and the small modules the tests play.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace modcompose {

struct Note {
  uint16_t period = 0;  // 0: no new note
  uint8_t sample = 0;   // 1-31, 0: keep the channel's sample
  uint8_t effect = 0;
  uint8_t param = 0;
};

struct Sample {
  std::string name;
  std::vector<int8_t> data;  // even length
  uint8_t finetune = 0;
  uint8_t volume = 64;
  std::size_t loop_start = 0;   // bytes, even
  std::size_t loop_length = 0;  // bytes, even; 0: plays once
};

struct Pattern {
  std::array<std::array<Note, 4>, 64> rows{};
};

struct Module {
  std::string title;
  std::vector<Sample> samples;  // up to 31
  std::vector<Pattern> patterns;
  std::vector<uint8_t> orders;  // the song: pattern numbers, 1-128 of them
  uint8_t restart = 127;
  std::string signature = "M.K.";
};

// The Amiga period of a note written as "C-2", "F#3" (octaves 1-3), 0 for anything else.
uint16_t period(std::string_view note);

// The module file's bytes.
std::string write_mod(const Module& module);

// The exit screen's music: four patterns in A minor that go round in about half a minute.
Module exit_tune();

// A square-wave tone: `positions` two-row patterns of 3 ticks (120 ms each). Position 0 starts
// the tone; every later position silences it with volume 0.
Module test_tone(int positions);

}  // namespace modcompose
