#include "platform/sound/sample_stream.h"

namespace vpc {

namespace {

Nanos time_of_frame(int64_t frame) {
  return static_cast<Nanos>(static_cast<__int128>(frame) * kSecond / kSoundRate);
}

}  // namespace

void SampleStream::mix_into(int64_t first, std::size_t frames, int32_t* mix) {
  if (!heard_ || frames == 0) return;
  make_until(time_of_frame(first + static_cast<int64_t>(frames)));
  for (std::size_t i = 0; i < frames; ++i) {
    const Nanos tf = time_of_frame(first + static_cast<int64_t>(i));
    // The sample sounding at tf is the last one begun by then; those before it are done.
    while (samples_.size() > 1 && samples_[1].t <= tf) samples_.pop_front();
    if (samples_.empty() || samples_.front().t > tf) continue;
    const Sample& s = samples_.front();
    int32_t l = s.left, r = s.right;
    if (samples_.size() > 1 && s.period > 0) {
      const Sample& next = samples_[1];
      const Nanos span = next.t - s.t;
      // Only within a steady stream: a gap (the transfer paused or ended) holds the level.
      if (span > 0 && span <= s.period + s.period / 2) {
        const Nanos into = tf - s.t;
        l += static_cast<int32_t>(static_cast<int64_t>(next.left - s.left) * into / span);
        r += static_cast<int32_t>(static_cast<int64_t>(next.right - s.right) * into / span);
      }
    }
    mix[2 * i] += l;
    mix[2 * i + 1] += r;
  }
}

}  // namespace vpc
