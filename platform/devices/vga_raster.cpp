/*
 * Converts between time and the beam's position, counted in dots from an epoch. Status and retrace
 * queries turn a time into a dot, reduce it to a line and column of the frame, and turn a found
 * dot back into a time. A change of timing starts a new epoch at the beam's current line, so
 * earlier times can no longer be asked about under the old timing.
 */
#include "platform/devices/vga_raster.h"

#include <algorithm>

namespace vpc {

namespace {

// Rounds towards minus infinity where C++ division truncates: -7 / 2 gives -4, not -3. The 128-bit
// operands matter because a time difference above about 3.7e11 times 25,175,000 no longer fits in
// 64 bits.
int64_t floor_div(__int128 a, __int128 b) {
  __int128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int64_t>(q);
}

}  // namespace

RasterTiming crtc_timing(const uint8_t* crtc) {
  const unsigned overflow = crtc[0x07];
  // Overflow bits 0 and 5 become bits 8 and 9 of the total. With 06h = BFh and overflow = 1Fh this
  // is 1BFh + 2 = 449 lines.
  const int64_t total = (crtc[0x06] | (overflow & 0x01) << 8 | (overflow & 0x20) << 4) + 2;
  const int64_t shown = (crtc[0x12] | (overflow & 0x02) << 7 | (overflow & 0x40) << 3) + 1;
  const int64_t retrace = crtc[0x10] | (overflow & 0x04) << 6 | (overflow & 0x80) << 2;
  // The retrace ends at the first line whose low four bits match the end register.
  const int64_t retrace_lines = std::max<int64_t>(1, ((crtc[0x11] & 0x0F) - (retrace & 0x0F) + 16) % 16);
  RasterTiming t = kRaster70Hz;
  t.lines_per_frame = std::max<int64_t>(total, 2);
  t.visible_lines = std::clamp<int64_t>(shown, 1, t.lines_per_frame);
  t.retrace_first_line = std::clamp<int64_t>(retrace, t.visible_lines, t.lines_per_frame - 1);
  // Cut at the end of the frame, so status_of can compare lines without wrapping.
  t.retrace_lines = std::min(retrace_lines, t.lines_per_frame - t.retrace_first_line);
  return t;
}

RasterTiming svga_timing(unsigned width, unsigned height) {
  switch (width) {
    case 800: return {40'000'000, 1056, 800, 628, 600, 601, 4};
    case 1024: return {65'000'000, 1344, 1024, 806, 768, 771, 6};
    case 1280: return {108'000'000, 1688, 1280, 1066, 1024, 1025, 3};
    default: return height == 400 ? kRaster70Hz : RasterTiming{25'175'000, 800, 640, 525, 480, 490, 2};
  }
}

int64_t Raster::dot_at(Nanos t) const {
  return epoch_dot_ + floor_div(static_cast<__int128>(t - epoch_) * timing_.dot_hz, kSecond);
}

Nanos Raster::time_of(int64_t dot) const {
  // The first nanosecond at which dot_at reaches `dot`.
  const __int128 n = static_cast<__int128>(dot - epoch_dot_) * kSecond;
  // Negating twice makes the floor a ceiling: at 25,175,000 Hz dot 1 begins 39.7 ns after dot 0,
  // so the answer is 40, as 39 still reads as dot 0.
  return epoch_ - floor_div(-n, timing_.dot_hz);
}

bool Raster::retime(Nanos t, const RasterTiming& next) {
  if (next == timing_) return false;
  const int64_t frame = timing_.dots_per_line * timing_.lines_per_frame;
  // Must be worked out before epoch_ and timing_ are replaced, since dot_at uses both.
  const int64_t in_frame = dot_at(t) % frame;
  int64_t line = in_frame / timing_.dots_per_line;
  // Scaled to the new line length: dot 400 of 800 becomes 528 of 1056.
  const int64_t column = in_frame % timing_.dots_per_line * next.dots_per_line / timing_.dots_per_line;
  if (line >= next.lines_per_frame) line = 0;
  epoch_ = t;
  timing_ = next;
  epoch_dot_ = line * next.dots_per_line + column;
  return true;
}

uint8_t Raster::status_of(int64_t line, int64_t column) const {
  uint8_t status = 0;
  if (line >= timing_.visible_lines || column >= timing_.active_dots) status |= 0x01;
  if (line >= timing_.retrace_first_line && line < timing_.retrace_first_line + timing_.retrace_lines)
    status |= 0x08;
  return status;
}

uint8_t Raster::status_at(Nanos t) const {
  const int64_t dot = dot_at(t) % (timing_.dots_per_line * timing_.lines_per_frame);
  return status_of(dot / timing_.dots_per_line, dot % timing_.dots_per_line);
}

Nanos Raster::next_status_match(Nanos from, uint8_t mask, uint8_t want) const {
  mask &= 0x09;
  want &= mask;
  if (mask == 0) return from;
  if ((want & 0x08) && (mask & 0x01) && !(want & 0x01)) return kNever;  // retrace is always blanked
  const RasterTiming& g = timing_;
  const int64_t frame_dots = g.dots_per_line * g.lines_per_frame;
  const int64_t retrace_end = g.retrace_first_line + g.retrace_lines;
  int64_t dot = dot_at(from);
  // The status is constant between these boundaries; walk them, jumping the shown lines in one
  // step whenever the condition cannot hold inside them.
  for (int guard = 0; guard < 4 * static_cast<int>(g.lines_per_frame) + 8; ++guard) {
    const int64_t frame_base = dot - dot % frame_dots;
    const int64_t in_frame = dot - frame_base;
    const int64_t line = in_frame / g.dots_per_line;
    const int64_t column = in_frame % g.dots_per_line;
    if ((status_of(line, column) & mask) == want) {
      const Nanos t = time_of(dot);
      // The dot containing `from` may have begun before it, and the answer must not lie in the
      // past.
      return t < from ? from : t;
    }
    int64_t next;
    if (line < g.visible_lines) {
      if ((mask & 0x08) && (want & 0x08))
        next = g.visible_lines * g.dots_per_line;  // no retrace in shown lines
      else
        next = column < g.active_dots ? line * g.dots_per_line + g.active_dots : (line + 1) * g.dots_per_line;
    } else if (line < g.retrace_first_line) {
      // Below the shown lines bit 0 stays set at every column, so whole groups of lines can be
      // stepped over.
      next = g.retrace_first_line * g.dots_per_line;
    } else if (line < retrace_end) {
      next = retrace_end * g.dots_per_line;
    } else {
      next = frame_dots;
    }
    dot = frame_base + next;
  }
  return kNever;
}

Nanos Raster::next_retrace(Nanos after) const {
  const int64_t frame_dots = timing_.dots_per_line * timing_.lines_per_frame;
  const int64_t start_in_frame = timing_.retrace_first_line * timing_.dots_per_line;
  // Times before the epoch are raised to it, as the current timing does not describe them.
  const int64_t dot = dot_at(std::max(after, epoch_));
  int64_t candidate = dot - dot % frame_dots + start_in_frame;
  while (time_of(candidate) <= after) candidate += frame_dots;
  return time_of(candidate);
}

}  // namespace vpc
