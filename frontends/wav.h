// What the machine played, as 16-bit stereo PCM placed by virtual time: the speaker's square wave
// as PIT channel 2 and port 61h drive it, mixed with the music the module kit hands over. The
// sound is rendered and handed on as the run goes, so a recording of any length takes the same
// small memory.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "frontends/output_file.h"
#include "platform/machine.h"

namespace host {

class PcmRenderer : public vpc::AudioSink {
 public:
  static constexpr int kRate = 44100;
  // Music is handed over a little after the time it belongs to (the kit mixes what is due at its
  // interrupts); sound is held back this long before it is final.
  static constexpr vpc::Nanos kHoldBack = vpc::kSecond;
  // Receives interleaved left, right frames in order, from power-on on.
  using Consumer = std::function<void(const int16_t* stereo, std::size_t frames)>;

  explicit PcmRenderer(Consumer consumer) : consumer_(std::move(consumer)) {}
  void speaker(vpc::Nanos t, bool on, uint32_t divisor) override;
  void music(vpc::Nanos t, const int16_t* stereo, std::size_t frames, int rate) override;
  // Hands on everything up to `end`; the sound ends there.
  void finish(vpc::Nanos end);
  uint64_t frames_done() const { return done_; }

 private:
  struct Change {
    vpc::Nanos t;
    bool on;
    uint32_t divisor;
  };
  void heard(vpc::Nanos t);
  void render_until(uint64_t frame);

  Consumer consumer_;
  std::deque<Change> events_;
  std::deque<int16_t> music_;  // interleaved stereo from frame done_ on
  uint64_t done_ = 0;          // frames handed on
  vpc::Nanos latest_ = 0;
  bool finished_ = false;
  // The speaker as the rendering left it.
  bool on_ = false;
  uint32_t divisor_ = 65536;
  vpc::Nanos since_ = 0;
  double level_ = 0.0;
  std::vector<int16_t> chunk_;
};

// The machine's mix written to a WAV file as the run goes. A recording past the 4 GB a RIFF file
// can describe becomes RF64 (a ds64 chunk in the place held for it by a JUNK chunk), as broadcast
// tools do; shorter ones stay plain WAV files that every player reads.
class WavRecorder : public vpc::SoundListener {
 public:
  static constexpr int kRate = vpc::kSoundRate;
  static constexpr uint64_t kRiffLimit = 0xFFFFFFFFull;

  // `riff_limit`: the largest RIFF size written as plain WAV.
  explicit WavRecorder(uint64_t riff_limit = kRiffLimit);
  // Before the run: false when the file cannot be written (see error()).
  bool open(const std::string& path);
  void heard(int64_t /*first*/, const int16_t* stereo, std::size_t frames) override { samples(stereo, frames); }
  // After the run, when the mix has handed over all of it: the sizes filled in, the file put in
  // place.
  bool finish();
  const std::string& error() const { return file_.error(); }

 private:
  void samples(const int16_t* stereo, std::size_t frames);

  uint64_t riff_limit_;
  OutputFile file_;
  std::vector<uint8_t> bytes_;
};

}  // namespace host
