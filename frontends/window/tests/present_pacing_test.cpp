// Which of the machine's 70 frames a second a monitor shows.
#include "frontends/window/present_pacing.h"

#include <gtest/gtest.h>

namespace {

// The frames of `seconds` of real-speed running, each complete at its retrace on the wall clock
// (plus the host's own `jitter` pattern), presented when the pacing wants them.
std::vector<uint64_t> shown_frames(int refresh_hz, uint64_t frames, std::chrono::nanoseconds jitter = {}) {
  window::PresentPacing pacing(refresh_hz);
  const window::PresentPacing::TimePoint start{std::chrono::hours(1)};
  std::vector<uint64_t> shown;
  for (uint64_t f = 0; f < frames; ++f) {
    const auto now = start + std::chrono::nanoseconds(vpc::retrace_start(f)) + (f % 2 ? jitter : jitter * 0);
    if (!pacing.wanted(now)) continue;
    pacing.presented(now);
    shown.push_back(f);
  }
  return shown;
}

TEST(PresentPacing, ShowsAsManyFramesAsTheMonitorRefreshes) {
  struct Case {
    int hz;
    std::size_t shown_of_700;  // ten seconds of frames
  };
  for (const Case c : {Case{60, 600}, Case{50, 500}, Case{75, 700}, Case{144, 700}}) {
    const auto shown = shown_frames(c.hz, 700);
    // The monitor's phase is not known: the first refresh or two may show one more.
    EXPECT_NEAR(static_cast<double>(shown.size()), static_cast<double>(c.shown_of_700), 2.0) << c.hz << " Hz";
  }
}

TEST(PresentPacing, SixtyHertzDropsOneFrameInSevenEvenly) {
  const auto shown = shown_frames(60, 700, std::chrono::milliseconds(2));
  // Never two frames dropped in a row, and never more than one dropped in any seven.
  for (std::size_t i = 1; i < shown.size(); ++i)
    EXPECT_LE(shown[i] - shown[i - 1], 2u) << "after frame " << shown[i - 1];
  for (std::size_t i = 6; i < shown.size(); ++i) EXPECT_GE(shown[i] - shown[i - 6], 6u);
}

TEST(PresentPacing, AWindowLeftUndrawnDoesNotMakeUpForIt) {
  window::PresentPacing pacing(60);
  const window::PresentPacing::TimePoint t0{std::chrono::hours(1)};
  pacing.presented(t0);
  // Nothing shown for a second (nothing changed on screen): the next second's frames are shown
  // at the monitor's pace, not every one of them to make up for the refreshes gone by.
  const auto later = t0 + std::chrono::seconds(1);
  ASSERT_TRUE(pacing.wanted(later));
  pacing.presented(later);
  int shown = 0;
  for (uint64_t f = 1; f <= 70; ++f) {
    const auto now = later + std::chrono::nanoseconds(vpc::kFrameNanos * static_cast<int64_t>(f));
    if (pacing.wanted(now)) {
      pacing.presented(now);
      ++shown;
    }
  }
  EXPECT_LE(shown, 62);  // 60 refreshes, and the phase of the first
  EXPECT_GE(shown, 59);
}

}  // namespace
