// The machine's one sound stream: the speaker, music handed over by time and a chip's own
// samples mixed in step, and every listener handed the same blocks in order.
#include "platform/sound/sound_mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using vpc::kMillisecond;
using vpc::kSoundRate;
using vpc::SoundMix;
using vpc::SpeakerWave;

struct Recorder : vpc::SoundListener {
  std::vector<int16_t> samples;
  int64_t next = 0;
  bool in_order = true;
  void heard(int64_t first, const int16_t* stereo, std::size_t frames) override {
    in_order = in_order && first == next;
    next = first + static_cast<int64_t>(frames);
    samples.insert(samples.end(), stereo, stereo + 2 * frames);
  }
  int16_t left(std::size_t frame) const { return samples[2 * frame]; }
  int16_t right(std::size_t frame) const { return samples[2 * frame + 1]; }
};

// A chip that adds a constant to every frame, and notes which frames it was asked for.
struct Constant : vpc::SoundSource {
  int32_t level;
  int64_t asked_up_to = 0;
  explicit Constant(int32_t l) : level(l) {}
  void mix_into(int64_t first, std::size_t frames, int32_t* mix) override {
    EXPECT_EQ(first, asked_up_to);
    asked_up_to = first + static_cast<int64_t>(frames);
    for (std::size_t i = 0; i < 2 * frames; ++i) mix[i] += level;
  }
};

int sign_changes(const Recorder& r, std::size_t from, std::size_t to) {
  int n = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    n += (r.left(i - 1) < 0) != (r.left(i) < 0) && r.left(i) && r.left(i - 1);
  return n;
}

TEST(SoundMix, SpeakerToneHasItsPitchAndEasesInAndOut) {
  Recorder a, b;
  SoundMix mix({&a, &b});
  const uint32_t divisor = 1193182 / 440;
  mix.speaker(100 * kMillisecond, true, divisor);
  mix.speaker(600 * kMillisecond, false, divisor);
  mix.mix_until(250 * kMillisecond);
  mix.mix_until(vpc::kSecond);
  ASSERT_EQ(a.samples.size(), 2u * kSoundRate);
  EXPECT_TRUE(a.in_order);
  EXPECT_EQ(a.samples, b.samples) << "every listener hears the same";
  const std::size_t on = kSoundRate / 10, off = kSoundRate * 6 / 10;
  for (std::size_t i = 0; i < on; ++i) ASSERT_EQ(a.left(i), 0) << i;
  for (std::size_t i = off + 200; i < kSoundRate; ++i) ASSERT_EQ(a.left(i), 0) << i;
  EXPECT_NEAR(sign_changes(a, on + 4410, off - 4410), 2 * 440 * 0.3, 3);
  const double full = SpeakerWave::kLevel * 32767;
  const auto ramp = static_cast<std::size_t>(kSoundRate * SpeakerWave::kRamp / vpc::kSecond);
  for (std::size_t i = 0; i < ramp; ++i) ASSERT_LE(std::abs(a.left(on + i)), full * (i + 1.5) / ramp) << i;
  int peak = 0;
  for (std::size_t i = on + ramp; i < off; ++i) peak = std::max(peak, std::abs(int{a.left(i)}));
  EXPECT_NEAR(peak, full, full * 0.15);
  for (std::size_t i = 0; i < ramp; ++i)
    ASSERT_LE(std::abs(a.left(off + i)), full * (ramp - i + 1.5) / ramp + 0.15 * full) << i;
}

TEST(SoundMix, ToneAboveHearingIsSilent) {
  Recorder r;
  SoundMix mix({&r});
  mix.speaker(0, true, 2);  // 596 kHz: a program's way of silencing the speaker
  mix.mix_until(100 * kMillisecond);
  ASSERT_EQ(r.samples.size(), 2u * kSoundRate / 10);
  for (int16_t v : r.samples) ASSERT_EQ(v, 0);
}

TEST(SoundMix, MusicIsPlacedByVirtualTimeAndMixedWithTheOtherSources) {
  Recorder r;
  SoundMix mix({&r});
  Constant chip(1000);
  mix.add_source(&chip);
  // Music from 250 ms on: a level on the left, silence on the right, in two blocks that follow
  // on from each other and arrive after part of their time was mixed.
  std::vector<int16_t> block(2 * 4410, 0);
  for (std::size_t i = 0; i < block.size(); i += 2) block[i] = 16384;
  mix.mix_until(200 * kMillisecond);
  mix.music(250 * kMillisecond, block.data(), 4410, 44100);
  mix.mix_until(300 * kMillisecond);
  mix.music(350 * kMillisecond, block.data(), 4410, 44100);
  mix.mix_until(vpc::kSecond);
  EXPECT_EQ(chip.asked_up_to, kSoundRate);
  const std::size_t start = kSoundRate / 4, end = start + 8820;
  EXPECT_EQ(r.left(start - 1), 1000);
  EXPECT_EQ(r.left(start), 17384);
  EXPECT_EQ(r.left(start + 4410), 17384) << "no gap where the blocks meet";
  EXPECT_EQ(r.left(end - 1), 17384);
  EXPECT_EQ(r.left(end), 1000);
  EXPECT_EQ(r.right(start), 1000);
}

TEST(SoundMix, MusicAtAnotherRateIsResampledAndTheSumSaturates) {
  Recorder r;
  SoundMix mix({&r});
  const std::vector<int16_t> block(2 * 2205, 30000);  // 100 ms at 22,050 Hz
  mix.music(0, block.data(), 2205, 22050);
  mix.music(0, block.data(), 2205, 22050);
  mix.mix_until(200 * kMillisecond);
  std::size_t frames = 0;
  for (std::size_t i = 0; i < r.samples.size() / 2; ++i) frames += r.left(i) != 0;
  EXPECT_EQ(frames, static_cast<std::size_t>(kSoundRate / 10));
  EXPECT_EQ(r.left(100), 32767);
}

}  // namespace
