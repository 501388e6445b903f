// The speaker cone as PIT channel 2 and port 61h drive it: a band-limited square wave that eases
// in and out over a couple of milliseconds, so that switching it does not click.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace vpc {

class SpeakerWave {
 public:
  static constexpr double kLevel = 0.3;  // of full scale
  static constexpr Nanos kRamp = 2 * kMillisecond;

  explicit SpeakerWave(int rate);
  // A new divisor keeps the wave's phase: no click when the note changes.
  void set(bool on, uint32_t divisor);
  // The next sample, -kLevel..kLevel.
  double next();

 private:
  int rate_;
  bool on_ = false;
  double step_ = 0.0;   // cycles per sample
  double phase_ = 0.0;  // 0..1, the first half high
  double level_ = 0.0;  // envelope 0..1
  double ramp_step_;
};

}  // namespace vpc
