// The machine's sound as one stream for an audio device: the speaker's square wave and the module
// kit's music, placed by virtual time and mixed at the device's rate.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/machine.h"
#include "platform/sound/speaker_wave.h"

namespace window {

class SoundMixer : public vpc::AudioSink {
 public:
  static constexpr double kSpeakerLevel = vpc::SpeakerWave::kLevel;
  static constexpr vpc::Nanos kRamp = vpc::SpeakerWave::kRamp;  // the cone eases in and out

  explicit SoundMixer(int rate);

  void speaker(vpc::Nanos t, bool on, uint32_t divisor) override;
  void music(vpc::Nanos t, const int16_t* stereo, std::size_t frames, int rate) override;

  // Appends interleaved stereo samples for everything from the last call up to virtual time
  // `until`; returns the number of frames appended.
  std::size_t render(vpc::Nanos until, std::vector<float>& out);

  int rate() const { return rate_; }
  int64_t position() const { return position_; }  // frames rendered since power-on

 private:
  struct Change {
    vpc::Nanos t;
    bool on;
    uint32_t divisor;
  };
  int64_t frame_at(vpc::Nanos t) const;

  int rate_;
  int64_t position_ = 0;
  std::deque<Change> changes_;
  vpc::SpeakerWave speaker_;

  // Music, already at the device rate, waiting for its place: frame music_start_ is the front.
  std::deque<float> music_;
  int64_t music_start_ = 0;
  double resample_pos_ = 0.0;
  float last_left_ = 0, last_right_ = 0;
};

}  // namespace window
