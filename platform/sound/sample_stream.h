// The output of a converter that plays samples at its own rate (the Sound Blaster's DAC, the
// GUS's mixer), placed by virtual time into the machine's frames. Each sample is put at the time
// the card plays it and lasts until the next; between two samples of a steady stream the output
// runs straight from one to the other, as the card's output filter smooths its steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/clock.h"
#include "platform/sound/sound_mix.h"

namespace vpc {

class SampleStream : public SoundSource {
 public:
  // A stream nobody hears keeps nothing.
  void set_heard(bool heard) { heard_ = heard; }
  bool heard() const { return heard_; }

  // A sample from time t on. `period` is the card's sample period, or 0 for a level that is held
  // (a value written straight to the converter).
  void play(Nanos t, int32_t left, int32_t right, Nanos period) {
    if (!heard_) return;
    if (!samples_.empty() && t < samples_.back().t) t = samples_.back().t;
    // A run of silence is kept as its first and last sample: the level between is the same, and
    // the output still runs straight from the last one to what follows.
    const auto silent = [](const Sample& s) { return s.left == 0 && s.right == 0; };
    if (left == 0 && right == 0 && samples_.size() >= 2 && silent(samples_.back()) &&
        silent(samples_[samples_.size() - 2])) {
      samples_.back().t = t;
      samples_.back().period = period;
      return;
    }
    samples_.push_back({t, period, left, right});
    if (samples_.size() > kMaxSamples) samples_.pop_front();
  }
  // Makes the samples up to time t: called before the frames of that time are mixed.
  virtual void make_until(Nanos /*t*/) {}

  void mix_into(int64_t first, std::size_t frames, int32_t* mix) override;

 private:
  struct Sample {
    Nanos t;
    Nanos period;
    int32_t left, right;
  };
  static constexpr std::size_t kMaxSamples = 1 << 20;
  bool heard_ = false;
  std::deque<Sample> samples_;
};

}  // namespace vpc
