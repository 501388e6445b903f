// DOS programs that play through the sound cards, as a user hears them: the mix's loudness and
// pitch on each side, the card's interrupts at their virtual times, what the program reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "command/command.h"
#include "platform/testing.h"

namespace {

using vpc::kMillisecond;
using vpc::Nanos;

struct Heard : vpc::SoundListener {
  std::vector<int16_t> samples;
  void heard(int64_t, const int16_t* stereo, std::size_t frames) override {
    samples.insert(samples.end(), stereo, stereo + 2 * frames);
  }
  std::size_t frame(Nanos t) const {
    return std::min<std::size_t>(static_cast<std::size_t>(vpc::sound_frame_at(t)), samples.size() / 2);
  }
  double rms(int side, Nanos from, Nanos to) const {
    double sum = 0;
    const std::size_t a = frame(from), b = frame(to);
    for (std::size_t i = a; i < b; ++i)
      sum += static_cast<double>(samples[2 * i + side]) * samples[2 * i + side];
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0.0;
  }
  double pitch_hz(int side, Nanos from, Nanos to) const {
    std::size_t first = 0, last = 0;
    int rising = 0;
    for (std::size_t i = frame(from) + 1; i < frame(to); ++i) {
      if (samples[2 * (i - 1) + side] < 0 && samples[2 * i + side] >= 0) {
        if (rising++ == 0) first = i;
        last = i;
      }
    }
    return rising > 1
               ? (rising - 1) * static_cast<double>(vpc::kSoundRate) / static_cast<double>(last - first)
               : 0.0;
  }
};

struct Played {
  vpc::testing::Run run;
  Heard heard;
  std::vector<vpc::TraceEvent> trace;
  std::vector<const vpc::TraceEvent*> events(const std::string& name, const std::string& transfer) const {
    std::vector<const vpc::TraceEvent*> found;
    for (const auto& e : trace) {
      if (e.event != name) continue;
      for (const auto& [k, v] : e.fields)
        if (k == "transfer" && std::get<std::string>(v) == transfer) found.push_back(&e);
    }
    return found;
  }
};

std::unique_ptr<Played> play(const char* program, std::string_view keys = "", Nanos stop = vpc::kNever) {
  auto p = std::make_unique<Played>();
  vpc::testing::TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(GUEST_PROGRAMS_DIR) / program, dir.path() / program);
  p->run = vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", keys, dir.str(),
                                     stop, std::string("/c ") + program, [&p](vpc::MachineConfig& c) {
                                       c.listeners = {&p->heard};
                                       c.trace = [&p](const vpc::TraceEvent& e) { p->trace.push_back(e); };
                                     });
  return p;
}

std::string row(const vpc::Machine& m, int r) {
  std::string s = vpc::testing::screen_row(m, r);
  return s.erase(s.find_last_not_of(' ') + 1);
}

TEST(SoundBlaster, SixteenBitStereoAutoInitialisedStreamPlaysEachSideAndEndsOnTime) {
  auto p = play("SB16AUTO.COM");
  EXPECT_EQ(p->run.result.exit_status, 11) << "ten blocks and the one the exit command let end";
  EXPECT_EQ(row(*p->run.machine, 1), "03E7") << "DMA count read back: half the buffer left";
  const auto starts = p->events("dsp", "start"), ends = p->events("dsp", "end");
  ASSERT_EQ(starts.size(), 1u);
  ASSERT_EQ(ends.size(), 1u);
  // Eleven blocks of 500 frames at 44.1 kHz.
  EXPECT_NEAR(static_cast<double>(ends[0]->t - starts[0]->t), 11 * 500 * 1e9 / 44100, 1000.0);
  const Nanos from = starts[0]->t + 5 * kMillisecond, to = ends[0]->t - 5 * kMillisecond;
  EXPECT_NEAR(p->heard.pitch_hz(0, from, to), 441.0, 1.0);
  EXPECT_NEAR(p->heard.rms(0, from, to), 0x4000, 300.0);
  EXPECT_EQ(p->heard.rms(1, from, to), 0.0) << "the right side is silent";
  EXPECT_EQ(p->heard.rms(0, ends[0]->t + kMillisecond, p->run.machine->now()), 0.0);
}

TEST(SoundBlaster, SingleCycleBlocksFollowOneAnotherFromTheInterrupt) {
  auto p = play("SB8ONE.COM");
  EXPECT_EQ(p->run.result.exit_status, 3);
  // The first block is traced; the same block started again at once is not told again.
  const auto starts = p->events("dsp", "start"), ends = p->events("dsp", "end");
  ASSERT_EQ(starts.size(), 1u);
  ASSERT_EQ(ends.size(), 1u);
  const double block = 2000 * 1e9 / 10989;  // 2000 bytes at 1,000,000 / 91 a second
  EXPECT_NEAR(static_cast<double>(ends[0]->t - starts[0]->t), block, 1000.0);
  const Nanos from = starts[0]->t;
  EXPECT_NEAR(p->heard.pitch_hz(0, from + kMillisecond, from + static_cast<Nanos>(3 * block)), 10989 / 20.0,
              1.0);
  const Nanos to = from + static_cast<Nanos>(3 * block);
  // A mono transfer on both sides, through the three blocks; the output's smoothing of the
  // square wave's steps takes a few per cent off its loudness.
  EXPECT_NEAR(p->heard.rms(0, from + kMillisecond, to), 0x40 * 256, 0x40 * 256 * 0.05);
  EXPECT_EQ(p->heard.rms(1, from + kMillisecond, to), p->heard.rms(0, from + kMillisecond, to));
}

}  // namespace
