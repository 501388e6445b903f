// Which of the machine's frames the window shows. The machine completes 70 frames a second and the
// window presents without waiting for the monitor's vertical sync, so that presenting never holds
// the machine up; on a monitor of fewer refreshes a second, a frame is shown when the monitor's
// next refresh is due before the frame after it would be ready, so the newest frame is the one
// shown (on a 60 Hz monitor, 6 of every 7).
#pragma once

#include <algorithm>
#include <chrono>

#include "platform/clock.h"

namespace window {

class PresentPacing {
 public:
  using TimePoint = vpc::WallClock::TimePoint;

  explicit PresentPacing(int refresh_hz)
      : period_(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(1.0 / refresh_hz))) {}

  // A frame is complete at wall time `now`: is it one to show?
  bool wanted(TimePoint now) const { return now >= next_ - kHalfFrame; }
  // It was shown at `now`: the refresh after this one is the next to aim for. A window that was
  // not drawn for a while (hidden, or a frame that changed nothing) does not make up for it.
  void presented(TimePoint now) { next_ = std::max(next_ + period_, now - period_); }

 private:
  static constexpr std::chrono::nanoseconds kHalfFrame{vpc::kFrameNanos / 2};
  std::chrono::nanoseconds period_;
  TimePoint next_{};
};

}  // namespace window
