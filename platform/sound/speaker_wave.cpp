#include "platform/sound/speaker_wave.h"

#include <algorithm>
#include <cmath>

namespace vpc {

namespace {

// The step of a band-limited square wave near a jump (polynomial band-limited step): without it
// the wave's harmonics above the Nyquist rate fold back as audible whistles.
double blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

SpeakerWave::SpeakerWave(int rate)
    : rate_(rate), ramp_step_(1.0 / (static_cast<double>(kRamp) * rate / kSecond)) {}

void SpeakerWave::set(bool on, uint32_t divisor) {
  on_ = on;
  if (on && divisor > 0) step_ = static_cast<double>(kPitHz) / divisor / rate_;
}

double SpeakerWave::next() {
  const double target = on_ ? 1.0 : 0.0;
  if (level_ < target)
    level_ = std::min(target, level_ + ramp_step_);
  else if (level_ > target)
    level_ = std::max(target, level_ - ramp_step_);
  if (level_ == 0.0) {
    phase_ = 0.0;  // the next tone starts on a fresh cycle
    return 0.0;
  }
  double wave = 0.0;
  if (step_ > 0.0 && step_ < 0.5) {  // above half the sample rate nothing is heard
    wave = phase_ < 0.5 ? 1.0 : -1.0;
    wave += blep(phase_, step_);
    wave -= blep(std::fmod(phase_ + 0.5, 1.0), step_);
  }
  phase_ += step_;
  if (phase_ >= 1.0) phase_ -= std::floor(phase_);
  return wave * level_ * kLevel;
}

}  // namespace vpc
