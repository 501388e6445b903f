// The kit on the machine while it plays: the timer it takes and gives back, the BIOS tick that
// keeps its pace, the pause and the fade that rely on it, and a break request.
#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "platform/modkit/kit_state.h"

namespace {

using kit_test::Plan;
using kit_test::run_plan;
using vpc::testing::TempDir;

class Playback : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("APP2.MOD", kit_test::tone_mod()); }
  TempDir dir;
};

TEST_F(Playback, TimerRunsAtTheMixingRateAndIsGivenBack) {
  auto out = run_plan(Plan{}, dir.str(), "wait:1s enter");
  const vpc::Machine& m = *out.run.machine;
  EXPECT_EQ(out.seen.divisor_playing, 1193182u / 10000);
  EXPECT_EQ(m.pit().channel[0].divisor, 65536u);
  EXPECT_TRUE(m.vectors().restored());
  EXPECT_FALSE(modkit::kit_state(*out.run.machine).playing);
  // The time of day set after playback is the one the tick count kept.
  EXPECT_EQ(out.seen.ticks_after_stop, out.seen.ticks_before_stop);
  // The music ran from the timer: about 10,000 interrupts a second.
  const double seconds = static_cast<double>(out.seen.stopped - out.seen.started) / vpc::kSecond;
  EXPECT_NEAR(static_cast<double>(modkit::kit_state(*out.run.machine).interrupts) / seconds, 10027, 100);
}

TEST_F(Playback, BiosTickKeepsItsPace) {
  Plan plan;
  plan.play_ms = 10'000;
  plan.fade = false;
  auto out = run_plan(plan, dir.str());
  // From power-on (before the kit) to the end of ten seconds of music, one tick per 65,536 counts.
  const double elapsed = static_cast<double>(out.seen.stopped) / vpc::kSecond;
  EXPECT_NEAR(out.seen.ticks_fade_start / elapsed, 18.2065, 0.1);
  EXPECT_NEAR(static_cast<double>(modkit::kit_state(*out.run.machine).interrupts) / 10.0, 10027, 20);
  EXPECT_NEAR(static_cast<double>(modkit::kit_state(*out.run.machine).chained) / 10.0, 18.2065, 0.2);
}

// While the kit drives the timer faster the pause advances only with the tick: every 1 ms pause
// of the fade lasts until the next tick.
TEST_F(Playback, FadeGivesThirtyTwoVolumesOverAboutThirtyTwoTicks) {
  auto out = run_plan(Plan{}, dir.str(), "wait:500ms enter");
  std::vector<int> expected{255};
  for (int v = 247; v > 0; v -= 8) expected.push_back(v);
  expected.push_back(0);
  EXPECT_EQ(kit_test::volumes_seen(out.trace), expected);
  const uint32_t fade_ticks = out.seen.ticks_fade_end - out.seen.ticks_fade_start;
  EXPECT_GE(fade_ticks, 31u);
  EXPECT_LE(fade_ticks, 33u);
  EXPECT_EQ(modkit::kit_state(*out.run.machine).volumes, (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST_F(Playback, VolumesTakeTheLowEightBits) {
  Plan plan;
  plan.start_volume = 0x1FF;
  plan.play_ms = 100;
  plan.fade = false;
  auto out = run_plan(plan, dir.str());
  EXPECT_EQ(kit_test::volumes_seen(out.trace), std::vector<int>{255});
}

// Ctrl-C while the credit loop checks for keys: DOS calls INT 23h, and the program ends with the
// timer and its vector given back.
TEST_F(Playback, BreakRequestStopsTheMusicFirst) {
  auto out = run_plan(Plan{}, dir.str(), "wait:400ms ctrl-c wait:1s enter");
  const vpc::Machine& m = *out.run.machine;
  EXPECT_EQ(out.run.result.ended, vpc::Ended::exit);
  EXPECT_EQ(out.seen.stopped, 0) << "the program went on after the break";
  EXPECT_EQ(m.pit().channel[0].divisor, 65536u);
  EXPECT_TRUE(m.vectors().restored());
  EXPECT_FALSE(modkit::kit_state(*out.run.machine).playing);
}

}  // namespace
