// DOS programs that play through the sound cards, as a user hears them: the mix's loudness and
// pitch on each side, the card's interrupts at their virtual times, what the program reads back.
#include <gtest/gtest.h>

#include <array>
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

std::unique_ptr<Played> play(const char* program, vpc::SoundCards cards = {}) {
  auto p = std::make_unique<Played>();
  vpc::testing::TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(GUEST_PROGRAMS_DIR) / program, dir.path() / program);
  p->run = vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", "", dir.str(),
                                     vpc::kNever, std::string("/c ") + program,
                                     [&p, cards](vpc::MachineConfig& c) {
                                       c.sound = cards;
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

TEST(UltraSound, FoundLoadedAndPlayedUntilAVoiceInterruptStopsIt) {
  auto p = play("GUSPLAY.COM");
  EXPECT_EQ(p->run.result.exit_status, 1) << "voice 1 asked";
  EXPECT_EQ(row(*p->run.machine, 1), "61") << "its wave interrupt (bit 7 clear), no ramp interrupt";
  // Voice 0 sounds from when it is started until voice 1, started just after it, has run through
  // its 22,050 samples: half a second at 44.1 kHz.
  const auto& left = p->heard.samples;
  std::size_t first = 0, last = 0;
  for (std::size_t i = 0; i < left.size() / 2; ++i) {
    if (left[2 * i] == 0) continue;
    if (first == 0) first = i;
    last = i;
  }
  ASSERT_GT(first, 0u);
  EXPECT_NEAR(static_cast<double>(last - first) / vpc::kSoundRate, 0.5, 0.001);
  const Nanos start = static_cast<Nanos>(first) * vpc::kSecond / vpc::kSoundRate,
              end = start + 500 * kMillisecond;
  EXPECT_NEAR(p->heard.pitch_hz(0, start + 10 * kMillisecond, end - 10 * kMillisecond), 441.0, 1.0);
  // Volume F00h is half of full scale; the output's smoothing of the steps takes a little off.
  EXPECT_NEAR(p->heard.rms(0, start + 10 * kMillisecond, end - 10 * kMillisecond), 0x40 * 256 / 2.0, 200.0);
  EXPECT_EQ(p->heard.rms(1, 0, p->run.machine->now()), 0.0) << "hard left";
  EXPECT_GT(p->run.machine->now(), end + 100 * kMillisecond) << "and silent for a while after";
}

struct EnvironmentCase {
  const char* cards;
  std::array<const char*, 3> rows;  // BLASTER, ULTRASND, ULTRADIR
};

class SoundEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(SoundEnvironment, ProgramsFindTheCardsTheMachineHas) {
  std::string error;
  auto p = play("SOUNDENV.COM", *vpc::parse_sound_cards(GetParam().cards, error));
  for (int r = 0; r < 3; ++r)
    EXPECT_EQ(row(*p->run.machine, r + 1), GetParam().rows[static_cast<std::size_t>(r)]);
}

INSTANTIATE_TEST_SUITE_P(
    Guest, SoundEnvironment,
    ::testing::Values(EnvironmentCase{"sb16,gus", {"A220 I7 D1 H5 T6", "240,3,3,5,5", "C:\\ULTRASND"}},
                      EnvironmentCase{"gus", {"-", "240,3,3,5,5", "C:\\ULTRASND"}},
                      EnvironmentCase{"adlib", {"-", "-", "-"}}),
    [](const auto& info) {
      std::string n = info.param.cards;
      for (char& c : n)
        if (c == ',') c = '_';
      return n;
    });

struct PanCase {
  const char* cards;
  int status;  // the status register's unused bits
  // Loudness of the left and right side in each phase: left, right, both.
  std::array<std::array<bool, 2>, 3> sounding;
};

class FmStereo : public ::testing::TestWithParam<PanCase> {};

TEST_P(FmStereo, ToneIsHeardOnTheSideItsChannelIsPannedTo) {
  const PanCase& c = GetParam();
  std::string error;
  auto p = play("OPL3PAN.COM", *vpc::parse_sound_cards(c.cards, error));
  EXPECT_EQ(p->run.result.exit_status, c.status);
  constexpr Nanos kTick = 54'925'494;
  for (int phase = 0; phase < 3; ++phase) {
    for (int side = 0; side < 2; ++side) {
      const double loudness = p->heard.rms(side, (10 * phase + 1) * kTick, (10 * phase + 4) * kTick);
      if (c.sounding[phase][side]) {
        EXPECT_GT(loudness, 1000.0) << "phase " << phase << " side " << side;
      } else {
        EXPECT_LT(loudness, 10.0) << "phase " << phase << " side " << side;
      }
    }
    EXPECT_LT(p->heard.rms(0, (10 * phase + 6) * kTick, (10 * phase + 9) * kTick), 10.0) << "released";
  }
}

INSTANTIATE_TEST_SUITE_P(Guest, FmStereo,
                         ::testing::Values(
                             // The Sound Blaster 16's OPL3 answers at the AdLib's ports and at the card's.
                             PanCase{"sb16", 0, {{{true, false}, {false, true}, {true, true}}}},
                             // An OPL3 alone has no card's ports: the tone sent through them is not heard.
                             PanCase{"opl3", 0, {{{true, false}, {false, false}, {false, false}}}},
                             // An AdLib's OPL2 has one bank and no stereo: the first tone is on both sides.
                             PanCase{"adlib", 6, {{{true, true}, {false, false}, {false, false}}}}),
                         [](const auto& info) { return std::string(info.param.cards); });

}  // namespace
