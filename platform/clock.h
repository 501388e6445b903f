// Virtual time. Everything the machine does is placed on one clock counted in nanoseconds since
// power-on; the raster and the interval timer are derived from it with exact integer arithmetic,
// so the same program gives the same run at any host speed.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

namespace vpc {

using Nanos = int64_t;
constexpr Nanos kNever = std::numeric_limits<Nanos>::max() / 4;
constexpr Nanos kMillisecond = 1'000'000;
constexpr Nanos kSecond = 1'000'000'000;

// The VGA dot clock of the 640/720-wide modes: 25.175 MHz, 800 clocks a line, 449 lines a frame
// (31.469 kHz, 70.086 Hz). Lines 0-399 are shown; 400-411 front porch, 412-413 vertical retrace,
// 414-448 back porch. In a shown line the display is enabled for 640 clocks and blanked for 160.
constexpr int64_t kDotsPerLine = 800;
constexpr int64_t kLinesPerFrame = 449;
constexpr int64_t kDotsPerFrame = kDotsPerLine * kLinesPerFrame;
constexpr int64_t kVisibleLines = 400;
constexpr int64_t kRetraceFirstLine = 412;
constexpr int64_t kRetraceLines = 2;
constexpr int64_t kActiveDots = 640;

// dots = t x 25.175e6 / 1e9 = t x 1007 / 40000
constexpr int64_t dots_at(Nanos t) { return t * 1007 / 40000; }
constexpr Nanos time_of_dot(int64_t dot) { return (dot * 40000 + 1006) / 1007; }
constexpr Nanos kFrameNanos = time_of_dot(kDotsPerFrame);

// Vertical retraces begun by time t: the frame count of the display.
constexpr uint64_t frames_at(Nanos t) {
  int64_t d = dots_at(t) - kRetraceFirstLine * kDotsPerLine;
  return d < 0 ? 0 : static_cast<uint64_t>(d / kDotsPerFrame + 1);
}
constexpr Nanos retrace_start(uint64_t frame_index) {
  return time_of_dot(static_cast<int64_t>(frame_index) * kDotsPerFrame + kRetraceFirstLine * kDotsPerLine);
}

// The 8253/8254 input clock.
constexpr int64_t kPitHz = 1'193'182;
inline int64_t pit_counts_at(Nanos t) {
  return static_cast<int64_t>(static_cast<__int128>(t) * kPitHz / kSecond);
}
inline Nanos time_of_pit_count(int64_t count) {
  return static_cast<Nanos>((static_cast<__int128>(count) * kSecond + kPitHz - 1) / kPitHz);
}

// What things cost on the machine being modelled: a 386-class PC with an ISA VGA.
namespace cost {
constexpr Nanos kPortAccess = 1'000;       // one IN or OUT on the ISA bus
constexpr Nanos kBusyIteration = 1'000;    // one pass of a compiled empty counting loop
constexpr Nanos kBiosCall = 10'000;        // an INT 10h / INT 16h service
constexpr Nanos kDosCall = 20'000;         // an INT 21h service
constexpr Nanos kConsoleChar = 30'000;     // one character through DOS and the ANSI driver
constexpr Nanos kConsoleClear = 1'000'000; // clearing or scrolling the screen through the BIOS
constexpr Nanos kDirectChar = 2'000;       // one character written straight into text memory
constexpr Nanos kTickHandler = 10'000;     // the BIOS timer interrupt
constexpr Nanos kMemoryPoll = 1'000;       // reading a BIOS variable in a loop (with CLI/STI)
constexpr Nanos kModeSet = 20 * kMillisecond;
constexpr Nanos kVideoByte = 250;          // a byte written to an ISA VGA: 4 MB/s
}  // namespace cost

// The host's clock, which real speed holds virtual time to: the time now, and a wait for a later
// time. The machine's configuration names the one it uses; a test gives one it drives itself, a
// browser page one that waits by handing control back to the page.
class WallClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~WallClock() = default;
  virtual TimePoint now() = 0;
  virtual void sleep_until(TimePoint t) = 0;
};

// The steady clock of the host, and the thread's sleep.
WallClock& host_wall_clock();

// Holds virtual time to a wall clock, one call a frame: it sleeps until the wall clock reaches
// the place of virtual time t. When the host has fallen more than kMaxBehind behind (a debugger,
// a slow terminal, a suspended laptop) it starts afresh from where it is instead of racing to
// catch up; less than that, it catches up by not sleeping.
class WallPacer {
 public:
  static constexpr std::chrono::milliseconds kMaxBehind{100};

  void hold(WallClock& clock, Nanos t);
  void release() { anchored_ = false; }  // time ran unpaced: the next hold starts afresh
  // For tests: how often the pacer started afresh.
  uint64_t restarts() const { return restarts_; }

 private:
  bool anchored_ = false;
  WallClock::TimePoint wall_anchor_{};
  Nanos virtual_anchor_ = 0;
  uint64_t restarts_ = 0;
};

}  // namespace vpc
