/*
 * Supplies the host's steady clock and paces virtual time against it: the first hold only records
 * a pair of wall and virtual instants, and later ones compute their wake-up time from that pair.
 */
#include "platform/clock.h"

#include <thread>

namespace vpc {

namespace {

class HostWallClock : public WallClock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleep_until(TimePoint t) override { std::this_thread::sleep_until(t); }
};

}  // namespace

WallClock& host_wall_clock() {
  static HostWallClock clock;
  return clock;
}

void WallPacer::hold(WallClock& clock, Nanos t) {
  const auto wall = clock.now();
  if (!anchored_) {
    anchored_ = true;
    wall_anchor_ = wall;
    virtual_anchor_ = t;
    return;
  }
  // Measured from the anchor rather than the previous call, so one late wake-up does not shift
  // later targets.
  const auto target = wall_anchor_ + std::chrono::nanoseconds(t - virtual_anchor_);
  if (wall > target + kMaxBehind) {
    wall_anchor_ = wall;
    virtual_anchor_ = t;
    ++restarts_;
    return;
  }
  if (target > wall) clock.sleep_until(target);
}

}  // namespace vpc
