// What the machine played, written as 16-bit PCM placed by virtual time.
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
  // Renders everything from power-on to `end` and writes the file.
  bool write(const std::string& path, vpc::Nanos end, std::string& error) const;
  std::vector<int16_t> render(vpc::Nanos end) const;

 private:
  struct Change {
    vpc::Nanos t;
    bool on;
    uint32_t divisor;
  };
  std::vector<Change> events_;
};

}  // namespace host
