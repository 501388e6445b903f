// Real speed holds virtual time to the wall clock, and starts afresh when the host falls behind.
#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

using namespace std::chrono_literals;
using vpc::Nanos;

// A wall clock the test moves: sleeping moves it to the time slept until, and the host can be
// held up for a while before a chosen frame.
class FakeClock : public vpc::WallClock {
 public:
  TimePoint now() override {
    if (++calls_ == stall_call_) t_ += stall_;
    return t_;
  }
  void sleep_until(TimePoint t) override {
    slept_ += t - t_;
    t_ = std::max(t_, t);
  }
  void stall_before_call(uint64_t call, std::chrono::nanoseconds d) {
    stall_call_ = call;
    stall_ = d;
  }
  std::chrono::nanoseconds elapsed() const { return t_ - TimePoint{}; }
  std::chrono::nanoseconds slept() const { return slept_; }

 private:
  TimePoint t_{};
  uint64_t calls_ = 0, stall_call_ = 0;
  std::chrono::nanoseconds stall_{}, slept_{};
};

TEST(WallPacer, CatchesUpShortHoldUpsAndStartsAfreshAfterLongOnes) {
  struct Case {
    const char* what;
    std::chrono::nanoseconds late;        // behind the frame's place when the frame comes
    std::chrono::nanoseconds extra_wall;  // wall time beyond the virtual time paced
    uint64_t restarts;
  };
  const Case cases[] = {
      {"on time", 0ms, 0ms, 0},
      {"50 ms late: caught up", 50ms, 0ms, 0},
      {"100 ms late: still caught up", 100ms, 0ms, 0},
      {"101 ms late: afresh", 101ms, 101ms, 1},
      {"500 ms late: afresh", 500ms, 500ms, 1},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    // The host is held up between frames 18 and 19, for a frame's time and `late` more.
    clock.stall_before_call(
        20, std::chrono::nanoseconds(vpc::retrace_start(19) - vpc::retrace_start(18)) + c.late);
    vpc::WallPacer pacer;
    // 140 frames of 70 Hz: two seconds of virtual time, the first frame anchoring the clocks.
    for (uint64_t f = 0; f < 141; ++f) pacer.hold(clock, vpc::retrace_start(f));
    const auto paced = std::chrono::nanoseconds(vpc::retrace_start(140) - vpc::retrace_start(0));
    EXPECT_EQ(clock.elapsed(), paced + c.extra_wall) << c.what;
    EXPECT_EQ(pacer.restarts(), c.restarts) << c.what;
  }
}

TEST(WallPacer, ReleasedPacerAnchorsAgain) {
  FakeClock clock;
  vpc::WallPacer pacer;
  pacer.hold(clock, 0);
  pacer.hold(clock, 10 * vpc::kMillisecond);
  EXPECT_EQ(clock.elapsed(), 10ms);
  pacer.release();  // virtual time ran ahead unpaced: no sleeping to make up for it
  pacer.hold(clock, 900 * vpc::kMillisecond);
  pacer.hold(clock, 910 * vpc::kMillisecond);
  EXPECT_EQ(clock.elapsed(), 20ms);
}

int two_seconds(std::string_view) {
  pc::busy_loop(2'000'000);
  return 0;
}

TEST(WallPacer, RealSpeedRunsOnTheConfiguredClock) {
  FakeClock clock;
  auto run = vpc::testing::run_program({{"T.EXE", &two_seconds}}, "T.EXE", "", "", vpc::kNever, "",
                                       [&clock](vpc::MachineConfig& c) {
                                         c.speed = vpc::Speed::real;
                                         c.wall_clock = &clock;
                                       });
  // Held at every retrace from the first: the wall clock moved as far as virtual time did.
  const Nanos last_retrace = vpc::retrace_start(run.machine->frames() - 1);
  EXPECT_EQ(clock.elapsed(), std::chrono::nanoseconds(last_retrace - vpc::retrace_start(0)));
  EXPECT_EQ(clock.slept(), clock.elapsed());
}

}  // namespace
