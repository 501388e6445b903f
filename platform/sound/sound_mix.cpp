/*
 * Collects speaker switches and music by virtual time and turns them into consecutive stereo
 * blocks. The feeding calls only queue; mix_until does the work, block by block, adding speaker,
 * music and sources before the listeners get the result. position_ ties it together: it is the
 * next frame to mix and also the frame at which music_ begins, so the two must move together.
 */
#include "platform/sound/sound_mix.h"

#include <algorithm>
#include <cmath>

namespace vpc {

namespace {

constexpr std::size_t kBlockFrames = 4096;

}  // namespace

SoundMix::SoundMix(std::vector<SoundListener*> listeners) : listeners_(std::move(listeners)) {}

// Changes must arrive in time order, because mix_block looks only at the front of the queue.
void SoundMix::speaker(Nanos t, bool on, uint32_t divisor) { changes_.push_back({t, on, divisor}); }

void SoundMix::music(Nanos t, const int16_t* stereo, std::size_t frames, int rate) {
  if (frames == 0 || rate <= 0) return;
  // Placed at the frame of its own time, so the music keeps in step with the speaker however it
  // was cut into pieces; what comes too late for the mix already made is not heard.
  const auto first = static_cast<int64_t>(
      (static_cast<__int128>(std::max<Nanos>(t, 0)) * kSoundRate + kSecond / 2) / kSecond);
  const auto count = static_cast<int64_t>(static_cast<__int128>(frames) * kSoundRate / rate);
  // A late block loses its beginning but is not shifted, since x below still counts from first.
  const int64_t from = std::max(first, position_);
  const int64_t end = first + count;
  if (end <= from) return;
  const auto needed = static_cast<std::size_t>(end - position_) * 2;
  if (music_.size() < needed) music_.resize(needed, 0);
  for (int64_t f = from; f < end; ++f) {
    const auto at = static_cast<std::size_t>(f - position_) * 2;
    // Linear interpolation between the block's own frames when its rate is another.
    const double x = static_cast<double>(f - first) * rate / kSoundRate;
    const auto i = static_cast<std::size_t>(x);
    // The last frame has no successor and is blended with itself.
    const std::size_t j = std::min(i + 1, frames - 1);
    const double frac = x - static_cast<double>(i);
    for (std::size_t c = 0; c < 2; ++c) {
      const double a = stereo[2 * i + c], b = stereo[2 * j + c];
      // Added, not stored, so overlapping blocks sound together.
      music_[at + c] += static_cast<int32_t>(std::lround(a + (b - a) * frac));
    }
  }
}

void SoundMix::mix_until(Nanos until) {
  const int64_t end = sound_frame_at(until);
  while (position_ < end)
    mix_block(static_cast<std::size_t>(std::min<int64_t>(end - position_, kBlockFrames)));
}

void SoundMix::mix_block(std::size_t frames) {
  mix_.assign(frames * 2, 0);
  for (std::size_t i = 0; i < frames; ++i) {
    const int64_t frame = position_ + static_cast<int64_t>(i);
    // Of several changes within one frame, only the last is heard.
    while (!changes_.empty() && sound_frame_at(changes_.front().t) <= frame) {
      speaker_.set(changes_.front().on, changes_.front().divisor);
      changes_.pop_front();
    }
    const auto s = static_cast<int32_t>(std::lround(speaker_.next() * 32767.0));
    mix_[2 * i] = s;
    mix_[2 * i + 1] = s;
  }
  const std::size_t from_music = std::min(music_.size(), frames * 2);
  for (std::size_t i = 0; i < from_music; ++i) mix_[i] += music_[i];
  // Drops exactly what this block covered, keeping the front of music_ at position_ once that
  // advances.
  music_.erase(music_.begin(), music_.begin() + static_cast<std::ptrdiff_t>(from_music));
  for (SoundSource* source : sources_) source->mix_into(position_, frames, mix_.data());
  out_.resize(frames * 2);
  for (std::size_t i = 0; i < out_.size(); ++i)
    out_[i] = static_cast<int16_t>(std::clamp(mix_[i], -32768, 32767));
  // out_ is overwritten by the next block, so a listener must copy what it wants to keep.
  for (SoundListener* listener : listeners_) listener->heard(position_, out_.data(), frames);
  position_ += static_cast<int64_t>(frames);
}

}  // namespace vpc
