// What the machine played, written as 16-bit stereo PCM placed by virtual time: the speaker's
// square wave as PIT channel 2 and port 61h drive it, mixed with the music the module kit hands
// over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace host {

class WavRecorder : public vpc::AudioSink {
 public:
  static constexpr int kRate = 44100;
  void speaker(vpc::Nanos t, bool on, uint32_t divisor) override { events_.push_back({t, on, divisor}); }
  void music(vpc::Nanos t, const int16_t* stereo, std::size_t frames, int rate) override;
  // Renders everything from power-on to `end` and writes the file.
  bool write(const std::string& path, vpc::Nanos end, std::string& error) const;
  // Interleaved left, right at kRate from power-on to `end`.
  std::vector<int16_t> render(vpc::Nanos end) const;

 private:
  struct Change {
    vpc::Nanos t;
    bool on;
    uint32_t divisor;
  };
  std::vector<Change> events_;
  std::vector<int16_t> music_;  // interleaved stereo at kRate from power-on
};

}  // namespace host
