// Where the beam is at any moment: the timing of the mode shown, which gives Input Status 1,
// the vertical retrace the machine counts frames by, and the card's retrace interrupt. A mode
// set or a program reprogramming the vertical timing changes the timing from then on; the beam
// keeps its line, as the CRTC's counters carry on.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace vpc {

struct RasterTiming {
  int64_t dot_hz;
  int64_t dots_per_line, active_dots;
  int64_t lines_per_frame, visible_lines, retrace_first_line, retrace_lines;
  bool operator==(const RasterTiming&) const = default;
};

// The 350- and 400-line modes, and the 200-line modes double-scanned: 70 Hz. Every VGA mode is
// modelled at the 25.175 MHz clock with 800 dots a line (31.47 kHz), as the 720-dot text modes'
// 28.322 MHz with 900 dots gives the same line.
constexpr RasterTiming kRaster70Hz{25'175'000,    kDotsPerLine,      kActiveDots,  kLinesPerFrame,
                                   kVisibleLines, kRetraceFirstLine, kRetraceLines};

// The vertical timing as the CRTC's registers program it (total, display end, retrace start and
// end with their overflow bits), on the VGA's line.
RasterTiming crtc_timing(const uint8_t* crtc);
// The VESA timings of the SVGA resolutions at the refresh the card runs them.
RasterTiming svga_timing(unsigned width, unsigned height);

class Raster {
 public:
  const RasterTiming& timing() const { return timing_; }
  // The timing from time t on; false when it is the one already running.
  bool retime(Nanos t, const RasterTiming& next);

  uint8_t status_at(Nanos t) const;
  // The first time from `from` on at which (status AND mask) equals want (kNever if never).
  Nanos next_status_match(Nanos from, uint8_t mask, uint8_t want) const;
  // The first start of a vertical retrace after t.
  Nanos next_retrace(Nanos after) const;

 private:
  int64_t dot_at(Nanos t) const;
  Nanos time_of(int64_t dot) const;
  uint8_t status_of(int64_t line, int64_t column) const;

  RasterTiming timing_ = kRaster70Hz;
  Nanos epoch_ = 0;        // when the timing began
  int64_t epoch_dot_ = 0;  // the beam's place in the frame then
};

}  // namespace vpc
