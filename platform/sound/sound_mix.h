// The machine's sound in one shape: sources feed it by virtual time (the speaker's switches, the
// module kit's music, chips that make their own samples such as the AdLib), it mixes them into
// one 16-bit stereo stream, and every listener (the window's audio device, the --audio WAV, a
// film) is handed the same blocks in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/clock.h"
#include "platform/sound/speaker_wave.h"

namespace vpc {

constexpr int kSoundRate = 44100;
// The sample frame (counted from power-on) that virtual time t falls in.
inline int64_t sound_frame_at(Nanos t) {
  return t <= 0 ? 0 : static_cast<int64_t>(static_cast<__int128>(t) * kSoundRate / kSecond);
}

// What the sound sources call, each at the virtual time of the event.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void speaker(Nanos t, bool on, uint32_t divisor) = 0;
  // Mixed music (the module kit): interleaved stereo frames at `rate`, starting at time t.
  virtual void music(Nanos /*t*/, const int16_t* /*stereo*/, std::size_t /*frames*/, int /*rate*/) {}
};

// A chip that makes its own samples when asked: adds frames [first, first + frames) at
// kSoundRate to interleaved stereo `mix`. Frames are asked for in order, each once.
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  virtual void mix_into(int64_t first, std::size_t frames, int32_t* mix) = 0;
};

// Whoever hears the machine. Blocks follow one another without gaps from frame 0.
class SoundListener {
 public:
  virtual ~SoundListener() = default;
  virtual void heard(int64_t first, const int16_t* stereo, std::size_t frames) = 0;
};

class SoundMix : public AudioSink {
 public:
  // The module kit hands its music over after it has been played in virtual time, about 12 ms
  // at a time; the mix is made this far behind the machine so that it is complete.
  static constexpr Nanos kLag = 30 * kMillisecond;

  explicit SoundMix(std::vector<SoundListener*> listeners);

  void speaker(Nanos t, bool on, uint32_t divisor) override;
  void music(Nanos t, const int16_t* stereo, std::size_t frames, int rate) override;
  void add_source(SoundSource* source) { sources_.push_back(source); }

  // Mixes everything up to virtual time `until` and hands it to the listeners.
  void mix_until(Nanos until);
  int64_t position() const { return position_; }  // frames handed out since power-on

 private:
  struct Change {
    Nanos t;
    bool on;
    uint32_t divisor;
  };
  void mix_block(std::size_t frames);

  std::vector<SoundListener*> listeners_;
  std::vector<SoundSource*> sources_;
  int64_t position_ = 0;
  std::deque<Change> changes_;
  SpeakerWave speaker_{kSoundRate};
  std::deque<int32_t> music_;  // interleaved stereo from frame position_ on
  std::vector<int32_t> mix_;
  std::vector<int16_t> out_;
};

}  // namespace vpc
