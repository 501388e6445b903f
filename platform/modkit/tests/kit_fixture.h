// A small DOS program that drives the module kit the way the exit screen does, and what it saw.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing.h"

namespace kit_test {

struct Plan {
  std::string name = "APP2.MOD";
  int mode = 4;
  bool shrink_memory = true;  // as the programs do at start, leaving memory for the kit
  int start_volume = 255;
  bool second_setup = false;            // call modsetup again while the music plays
  long play_ms = 0;                     // fixed playing time; 0: until a key, with 100 ms pauses
  bool fade = true;                     // 32 steps of 8 with a 1 ms pause before each
  long after_stop_ms = 0;               // time left to pass after modstop
  std::function<void()> while_playing;  // runs once the music started
};

struct Seen {
  uint16_t status = 0xFFFF;
  uint16_t second_status = 0xFFFF;
  uint32_t divisor_playing = 0;
  uint32_t ticks_fade_start = 0, ticks_fade_end = 0;
  uint32_t ticks_before_stop = 0, ticks_after_stop = 0;
  vpc::Nanos started = 0, stopped = 0;
};

// The sound of a run as the machine mixes it for its listeners, kept in memory for the tests.
struct Recording : vpc::SoundListener {
  std::vector<int16_t> samples;
  void heard(int64_t, const int16_t* stereo, std::size_t frames) override {
    samples.insert(samples.end(), stereo, stereo + frames * 2);
  }
  // Interleaved left, right from power-on to the end of the run, which is at or after `end`.
  const std::vector<int16_t>& until(vpc::Nanos /*end*/) const { return samples; }
};

struct Outcome {
  vpc::testing::Run run;
  Seen seen;
  std::vector<vpc::TraceEvent> trace;
  std::unique_ptr<Recording> wav;
};

// Runs the plan over `dir` with the key script; records sound when `record`.
Outcome run_plan(const Plan& plan, const std::string& dir, std::string_view keys = "", bool record = false,
                 vpc::Nanos stop_at = vpc::kNever);

// The composed modules as file bytes.
std::string tone_mod(int positions = 2, uint8_t restart = 127);
std::string exit_mod();

// Root mean square of the mixed stereo samples between two times.
double rms(const std::vector<int16_t>& stereo, vpc::Nanos from, vpc::Nanos to);

// The volumes of each modvolume event, first channel.
std::vector<int> volumes_seen(const std::vector<vpc::TraceEvent>& trace);

}  // namespace kit_test
