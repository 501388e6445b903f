#include "frontends/window/sound.h"

#include <algorithm>
#include <cmath>

namespace window {

SoundMixer::SoundMixer(int rate) : rate_(rate), speaker_(rate) {}

int64_t SoundMixer::frame_at(vpc::Nanos t) const {
  return static_cast<int64_t>(static_cast<__int128>(std::max<vpc::Nanos>(t, 0)) * rate_ / vpc::kSecond);
}

void SoundMixer::speaker(vpc::Nanos t, bool on, uint32_t divisor) { changes_.push_back({t, on, divisor}); }

void SoundMixer::music(vpc::Nanos t, const int16_t* stereo, std::size_t frames, int rate) {
  if (frames == 0 || rate <= 0) return;
  // A block that follows on from the last one joins it, even when the kit hands it over a little
  // late; after a pause the music starts again at its own time.
  const int64_t end = music_start_ + static_cast<int64_t>(music_.size() / 2);
  const int64_t at = std::max(frame_at(t), position_);
  const bool joins = !music_.empty() && at <= end + rate_ / 50;
  if (music_.empty()) {
    music_start_ = at;
    resample_pos_ = 0.0;
    last_left_ = stereo[0] / 32768.0f;
    last_right_ = stereo[1] / 32768.0f;
  } else if (!joins) {
    music_.insert(music_.end(), static_cast<std::size_t>(at - end) * 2, 0.0f);
    resample_pos_ = 0.0;
    last_left_ = stereo[0] / 32768.0f;
    last_right_ = stereo[1] / 32768.0f;
  }
  // Linear interpolation, carried across blocks; frame -1 is the last frame of the block before.
  const double step = static_cast<double>(rate) / rate_;
  const auto n = static_cast<double>(frames);
  for (; resample_pos_ <= n - 1.0; resample_pos_ += step) {
    const auto i = static_cast<long>(std::floor(resample_pos_));
    const double frac = resample_pos_ - static_cast<double>(i);
    const float l0 = i < 0 ? last_left_ : stereo[2 * i] / 32768.0f;
    const float r0 = i < 0 ? last_right_ : stereo[2 * i + 1] / 32768.0f;
    // On the block's last frame exactly there is nothing to blend with.
    const long j = std::min<long>(i + 1, static_cast<long>(frames) - 1);
    const float l1 = stereo[2 * j] / 32768.0f, r1 = stereo[2 * j + 1] / 32768.0f;
    music_.push_back(static_cast<float>(l0 + (l1 - l0) * frac));
    music_.push_back(static_cast<float>(r0 + (r1 - r0) * frac));
  }
  resample_pos_ -= n;
  last_left_ = stereo[2 * (frames - 1)] / 32768.0f;
  last_right_ = stereo[2 * (frames - 1) + 1] / 32768.0f;
}

std::size_t SoundMixer::render(vpc::Nanos until, std::vector<float>& out) {
  const int64_t end = frame_at(until);
  if (end <= position_) return 0;
  const std::size_t count = static_cast<std::size_t>(end - position_);
  out.reserve(out.size() + count * 2);
  for (; position_ < end; ++position_) {
    while (!changes_.empty() && frame_at(changes_.front().t) <= position_) {
      speaker_.set(changes_.front().on, changes_.front().divisor);
      changes_.pop_front();
    }
    const auto s = static_cast<float>(speaker_.next());
    float left = s, right = s;
    if (!music_.empty() && music_start_ <= position_) {
      left += music_[0];
      right += music_[1];
      music_.pop_front();
      music_.pop_front();
      ++music_start_;
    }
    out.push_back(std::clamp(left, -1.0f, 1.0f));
    out.push_back(std::clamp(right, -1.0f, 1.0f));
  }
  return count;
}

}  // namespace window
