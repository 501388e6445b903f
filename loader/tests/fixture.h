// Runs pieces of the intro on a headless machine: a routine over a state of its own, or the
// whole program over content of the test's choosing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "loader/loader.h"
#include "platform/testing.h"

namespace loader::testing {

// A picture block whose palette is a ramp and whose pixels are all `colour`.
PictureBlock& flat_picture(uint8_t colour);

// Builds a state over the content (shipped content with the text, if given), switches to mode
// 13h, and runs `body` inside a program on the machine. The state outlives the run for checks.
struct RoutineRun {
  vpc::testing::Run run;
  std::unique_ptr<std::string> text;  // the scroll text the state points into
  std::unique_ptr<LoaderState> state;
};
RoutineRun run_routine(std::function<void(LoaderState&)> body, std::string_view text = "[END]",
                       const PictureBlock* picture = nullptr,
                       std::function<void(vpc::MachineConfig&)> adjust = {});

// The whole intro over the content, with a key script and a stop time.
vpc::testing::Run run_loader(const LoaderContent& content, std::string_view keys, vpc::Nanos stop_at = vpc::kNever,
                             std::function<void(vpc::MachineConfig&)> adjust = {});

// Content with quick effects (0, 0, 0) and the given text and song.
LoaderContent quick_content(std::string_view text, std::span<const uint8_t> song = {});

// A song of notes (octave, pitch<<4 | articulation, duration) with the header's count.
std::vector<uint8_t> make_song(const std::vector<std::array<int, 3>>& notes);

// The speaker events of a trace.
struct SpeakerEvent {
  vpc::Nanos t;
  bool on;
  int64_t divisor;
};
std::function<void(vpc::MachineConfig&)> record_speaker(std::vector<SpeakerEvent>& events);

}  // namespace loader::testing
