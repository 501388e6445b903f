// The recording of the machine's sound: handed on as the run goes, a plain WAV file for what a
// RIFF file can describe and RF64 past it.
#include "frontends/wav.h"

#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

using vpc::kMillisecond;
using vpc::kSecond;
using vpc::testing::TempDir;

uint32_t u32(const std::string& b, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
uint64_t u64(const std::string& b, std::size_t at) {
  return u32(b, at) | static_cast<uint64_t>(u32(b, at + 4)) << 32;
}

// A 440 Hz tone from 0.5 s to 1.5 s in a run of 2 s, through the machine's mix.
void play_tone(vpc::AudioSink& sink) {
  sink.speaker(500 * kMillisecond, true, 1193182 / 440);
  sink.speaker(1500 * kMillisecond, false, 1193182 / 440);
}
void record_tone(host::WavRecorder& wav) {
  vpc::SoundMix mix({&wav});
  play_tone(mix);
  mix.mix_until(2 * kSecond);
}

// Sign changes of the left channel between two times, in a file's data from byte `data` on.
int crossings(const std::string& file, std::size_t data, vpc::Nanos from, vpc::Nanos to) {
  const auto frame = [](vpc::Nanos t) {
    return static_cast<std::size_t>(t * host::WavRecorder::kRate / kSecond);
  };
  int n = 0;
  bool positive = false;
  for (std::size_t i = frame(from); i < frame(to); ++i) {
    const auto s = static_cast<int16_t>(u32(file, data + i * 4) & 0xFFFF);
    if (s == 0) continue;
    if ((s > 0) != positive && i != frame(from)) ++n;
    positive = s > 0;
  }
  return n;
}

TEST(Wav, APlainFileWithItsSizesAndTheTone) {
  TempDir dir;
  host::WavRecorder wav;
  ASSERT_TRUE(wav.open(dir.str() + "/out.wav")) << wav.error();
  record_tone(wav);
  ASSERT_TRUE(wav.finish()) << wav.error();
  const std::string f = dir.read("out.wav");
  const std::size_t data_bytes = 2 * 44100 * 4;
  ASSERT_EQ(f.size(), 80 + data_bytes);
  EXPECT_EQ(f.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(f, 4), f.size() - 8);
  EXPECT_EQ(f.substr(8, 8), "WAVEJUNK");
  EXPECT_EQ(u32(f, 16), 28u);
  EXPECT_EQ(f.substr(48, 4), "fmt ");
  EXPECT_EQ(u32(f, 56), 0x00020001u) << "PCM, stereo";
  EXPECT_EQ(u32(f, 60), 44100u);
  EXPECT_EQ(u32(f, 68), 0x00100004u) << "4-byte frames of 16 bits";
  EXPECT_EQ(f.substr(72, 4), "data");
  EXPECT_EQ(u32(f, 76), data_bytes);
  EXPECT_EQ(crossings(f, 80, 0, 500 * kMillisecond), 0);
  EXPECT_NEAR(crossings(f, 80, 500 * kMillisecond, 1500 * kMillisecond), 880, 2);
  EXPECT_EQ(crossings(f, 80, 1510 * kMillisecond, 2 * kSecond), 0);
}

TEST(Wav, PastTheRiffLimitTheFileBecomesRf64) {
  TempDir dir;
  host::WavRecorder wav(100'000);
  ASSERT_TRUE(wav.open(dir.str() + "/long.wav"));
  record_tone(wav);
  ASSERT_TRUE(wav.finish()) << wav.error();
  const std::string f = dir.read("long.wav");
  const uint64_t data_bytes = 2 * 44100 * 4;
  ASSERT_EQ(f.size(), 80 + data_bytes);
  EXPECT_EQ(f.substr(0, 4), "RF64");
  EXPECT_EQ(u32(f, 4), 0xFFFFFFFFu);
  EXPECT_EQ(f.substr(8, 8), "WAVEds64");
  EXPECT_EQ(u32(f, 16), 28u);
  EXPECT_EQ(u64(f, 20), f.size() - 8) << "RIFF size";
  EXPECT_EQ(u64(f, 28), data_bytes);
  EXPECT_EQ(u64(f, 36), data_bytes / 4) << "sample frames";
  EXPECT_EQ(f.substr(72, 4), "data");
  EXPECT_EQ(u32(f, 76), 0xFFFFFFFFu);
  EXPECT_NEAR(crossings(f, 80, 500 * kMillisecond, 1500 * kMillisecond), 880, 2);
}

// Ten minutes of sound are not held until the end: the mix hands on what is older than its lag
// while the run goes and the recording writes it as it comes, so memory stays the same however
// long the run is.
TEST(Wav, SoundIsHandedOnAsTheRunGoes) {
  TempDir dir;
  host::WavRecorder wav;
  ASSERT_TRUE(wav.open(dir.str() + "/long.wav"));
  struct Counter : vpc::SoundListener {
    uint64_t frames = 0;
    void heard(int64_t, const int16_t*, std::size_t n) override { frames += n; }
  } counter;
  vpc::SoundMix mix({&wav, &counter});
  const int16_t music[2 * 441] = {};
  for (int s = 1; s <= 600; ++s) {
    mix.speaker(s * kSecond, s % 2 == 0, 2000);
    mix.music(s * kSecond - 10 * kMillisecond, music, 441, 44100);
    mix.mix_until(s * kSecond - vpc::SoundMix::kLag);  // as the machine does at its retraces
  }
  EXPECT_GE(counter.frames, 599ull * 44100) << "frames handed on before the end";
  mix.mix_until(601 * kSecond);
  ASSERT_TRUE(wav.finish()) << wav.error();
  EXPECT_EQ(counter.frames, 601ull * 44100);
  EXPECT_EQ(dir.read("long.wav").size(), 80 + 601ull * 44100 * 4);
}

TEST(Wav, AFolderThatIsNotThereIsReportedBeforeTheRun) {
  TempDir dir;
  host::WavRecorder wav;
  EXPECT_FALSE(wav.open(dir.str() + "/no/such.wav"));
  EXPECT_NE(wav.error().find("No such file or directory"), std::string::npos) << wav.error();
}

}  // namespace
