// The music as the host hears it: mixed in step with virtual time into the recording, silent
// after the stop, at the volumes the program set, going round to the first position.
#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "platform/modkit.h"
#include "platform/modkit/kit_state.h"

namespace {

using kit_test::Plan;
using kit_test::rms;
using kit_test::run_plan;
using vpc::kMillisecond;
using vpc::testing::TempDir;

TEST(Audio, RecordingCarriesTheMusicWhilePlayingAndSilenceAfterTheStop) {
  TempDir dir;
  dir.write("APP2.MOD", kit_test::exit_mod());
  Plan plan;
  plan.after_stop_ms = 1000;
  auto out = run_plan(plan, dir.str(), "wait:3s enter", true);
  const vpc::Nanos end = out.run.machine->now();
  const auto& samples = out.wav->until(end);
  EXPECT_EQ(samples.size(), static_cast<std::size_t>(end * vpc::kSoundRate / vpc::kSecond) * 2);

  const vpc::Nanos start = out.seen.started, stop = out.seen.stopped;
  EXPECT_LT(rms(samples, 0, start), 1.0) << "sound before the music started";
  EXPECT_GT(rms(samples, start, start + 2000 * kMillisecond), 500.0);
  EXPECT_EQ(rms(samples, stop, end), 0.0);
  // The fade: its last quarter is much quieter than the music before it.
  const vpc::Nanos fade = stop - 1750 * kMillisecond;
  EXPECT_LT(rms(samples, stop - 400 * kMillisecond, stop), rms(samples, fade - 1000 * kMillisecond, fade) / 4);
}

TEST(Audio, VolumeSetBeforeTheStartAppliesToThePlayback) {
  TempDir dir;
  dir.write("APP2.MOD", kit_test::tone_mod());
  Plan plan;
  plan.start_volume = 0;
  plan.play_ms = 300;
  plan.fade = false;
  plan.while_playing = [] {
    pc::busy_loop(200'000);
    modkit::modvolume(255, 255, 255, 255);
  };
  auto out = run_plan(plan, dir.str(), "", true);
  const auto samples = out.wav->until(out.run.machine->now());
  const vpc::Nanos t = out.seen.started;
  EXPECT_EQ(rms(samples, t, t + 190 * kMillisecond), 0.0);
  EXPECT_GT(rms(samples, t + 210 * kMillisecond, t + 300 * kMillisecond), 1000.0);
}

// Position 0 sounds the tone and position 1 silences it. The file names position 1 to restart
// from; the kit starts again from position 0, so the tone comes back at every round.
TEST(Audio, MusicGoesRoundToTheFirstPosition) {
  TempDir dir;
  dir.write("APP2.MOD", kit_test::tone_mod(2, 1));
  Plan plan;
  plan.play_ms = 800;
  plan.fade = false;
  auto out = run_plan(plan, dir.str(), "", true);
  const auto samples = out.wav->until(out.run.machine->now());
  const vpc::Nanos t = out.seen.started;
  for (int round = 0; round < 3; ++round) {
    const vpc::Nanos at = t + round * 240 * kMillisecond;
    EXPECT_GT(rms(samples, at + 10 * kMillisecond, at + 110 * kMillisecond), 1000.0) << "round " << round;
    EXPECT_LT(rms(samples, at + 140 * kMillisecond, at + 230 * kMillisecond), 1.0) << "round " << round;
  }
  EXPECT_GE(modkit::kit_state(*out.run.machine).loops, 3);
}

// Any other play mode plays the song once; the kit keeps the timer until it is stopped.
TEST(Audio, OtherModesPlayTheSongOnce) {
  TempDir dir;
  dir.write("APP2.MOD", kit_test::tone_mod(2, 0));
  Plan plan;
  plan.mode = 0;
  plan.play_ms = 800;
  plan.fade = false;
  auto out = run_plan(plan, dir.str(), "", true);
  const auto samples = out.wav->until(out.run.machine->now());
  const vpc::Nanos t = out.seen.started;
  EXPECT_GT(rms(samples, t + 10 * kMillisecond, t + 110 * kMillisecond), 1000.0);
  EXPECT_EQ(rms(samples, t + 250 * kMillisecond, t + 800 * kMillisecond), 0.0);
  EXPECT_TRUE(out.run.machine->vectors().restored());
}

}  // namespace
