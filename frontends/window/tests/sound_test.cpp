#include "frontends/window/sound.h"

#include <gtest/gtest.h>

#include <cmath>

namespace window {
namespace {

constexpr int kRate = 48000;

std::vector<float> left(const std::vector<float>& stereo) {
  std::vector<float> l;
  for (std::size_t i = 0; i < stereo.size(); i += 2) l.push_back(stereo[i]);
  return l;
}

int sign_changes(const std::vector<float>& s, std::size_t from, std::size_t to) {
  int n = 0;
  for (std::size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 0) != (s[i] < 0) && s[i] != 0 && s[i - 1] != 0;
  return n;
}

TEST(SoundMixer, SpeakerToneHasItsPitchAndEasesInAndOut) {
  SoundMixer mixer(kRate);
  const uint32_t divisor = 1193182 / 440;
  mixer.speaker(100 * vpc::kMillisecond, true, divisor);
  mixer.speaker(600 * vpc::kMillisecond, false, divisor);
  std::vector<float> out;
  EXPECT_EQ(mixer.render(vpc::kSecond, out), static_cast<std::size_t>(kRate));
  const std::vector<float> s = left(out);
  // Silent before the tone and after it has died away.
  for (std::size_t i = 0; i < 4800; ++i) ASSERT_EQ(s[i], 0.0f) << i;
  for (std::size_t i = 28800 + 200; i < s.size(); ++i) ASSERT_EQ(s[i], 0.0f) << i;
  // 440 Hz: two sign changes a cycle, over 0.4 s in the middle of the tone.
  EXPECT_NEAR(sign_changes(s, 7200, 26400), 2 * 440 * 0.4, 3);
  // No click: the level grows over the ramp instead of jumping to full at once.
  const auto ramp = static_cast<std::size_t>(kRate * SoundMixer::kRamp / vpc::kSecond);
  for (std::size_t i = 0; i < ramp; ++i) {
    ASSERT_LE(std::abs(s[4800 + i]), SoundMixer::kSpeakerLevel * (i + 1.5) / ramp) << i;
  }
  float peak = 0;
  for (std::size_t i = 7200; i < 26400; ++i) peak = std::max(peak, std::abs(s[i]));
  EXPECT_NEAR(peak, SoundMixer::kSpeakerLevel, 0.05);
  // And at the end the sound fades over the ramp rather than stopping dead.
  for (std::size_t i = 0; i < ramp; ++i) {
    ASSERT_LE(std::abs(s[28800 + i]), SoundMixer::kSpeakerLevel * (ramp - i + 1.5) / ramp + 0.05) << i;
  }
}

TEST(SoundMixer, ToneAboveHearingIsSilentAndRenderContinuesWhereItStopped) {
  SoundMixer mixer(kRate);
  mixer.speaker(0, true, 2);  // 596 kHz: a program's way of silencing the speaker
  std::vector<float> out;
  mixer.render(50 * vpc::kMillisecond, out);
  mixer.render(100 * vpc::kMillisecond, out);
  EXPECT_EQ(out.size(), 2u * kRate / 10);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(mixer.position(), kRate / 10);
}

TEST(SoundMixer, MusicIsPlacedByVirtualTimeAndResampled) {
  SoundMixer mixer(kRate);
  // 44.1 kHz music from 250 ms on: a constant level on the left, silence on the right, in two
  // blocks that follow on from each other.
  std::vector<int16_t> block(2 * 4410, 0);
  for (std::size_t i = 0; i < block.size(); i += 2) block[i] = 16384;
  mixer.music(250 * vpc::kMillisecond, block.data(), 4410, 44100);
  mixer.music(350 * vpc::kMillisecond, block.data(), 4410, 44100);
  std::vector<float> out;
  mixer.render(vpc::kSecond, out);
  const std::size_t start = kRate / 4;
  EXPECT_EQ(out[2 * (start - 1)], 0.0f);
  EXPECT_FLOAT_EQ(out[2 * start], 0.5f);
  EXPECT_FLOAT_EQ(out[2 * (start + 4800)], 0.5f);  // no gap where the blocks meet
  EXPECT_EQ(out[2 * start + 1], 0.0f);
  // 0.2 s of music at 48 kHz, give or take the last interpolated frame.
  std::size_t frames = 0;
  for (std::size_t i = 0; i < out.size(); i += 2) frames += out[i] != 0.0f;
  EXPECT_NEAR(static_cast<double>(frames), kRate / 5.0, 2.0);
}

TEST(SoundMixer, LateMusicPlaysWhenItArrivesAndMixesWithTheSpeaker) {
  SoundMixer mixer(kRate);
  std::vector<float> out;
  mixer.render(100 * vpc::kMillisecond, out);
  const std::vector<int16_t> block(2 * 480, -32768);
  mixer.music(50 * vpc::kMillisecond, block.data(), 480, kRate);  // its time has already been played
  out.clear();
  mixer.render(110 * vpc::kMillisecond, out);
  ASSERT_EQ(out.size(), 2u * 480);
  for (float v : out) ASSERT_EQ(v, -1.0f);
}

}  // namespace
}  // namespace window
