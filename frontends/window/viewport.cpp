#include "frontends/window/viewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace window {

Rect fit_display(int pw, int ph, int ww, int wh, bool integer) {
  Rect r;
  if (pw <= 0 || ph <= 0 || ww <= 0 || wh <= 0) return r;
  if (integer && ww >= pw && wh >= ph) {
    // Among the whole factors that fit, the one closest to 4:3, and of those the largest.
    double best_error = 1e9;
    long best_area = 0;
    for (int iy = 1; iy * ph <= wh; ++iy) {
      for (int ix = 1; ix * pw <= ww; ++ix) {
        const double aspect = static_cast<double>(ix * pw) / (iy * ph);
        const double error = std::abs(std::log(aspect / kMonitorAspect));
        const long area = static_cast<long>(ix * pw) * (iy * ph);
        if (error < best_error - 1e-9 || (std::abs(error - best_error) <= 1e-9 && area > best_area)) {
          best_error = error;
          best_area = area;
          r.w = ix * pw;
          r.h = iy * ph;
        }
      }
    }
  } else {
    r.w = std::min(ww, static_cast<int>(std::lround(wh * kMonitorAspect)));
    r.h = std::min(wh, static_cast<int>(std::lround(r.w / kMonitorAspect)));
  }
  r.x = (ww - r.w) / 2;
  r.y = (wh - r.h) / 2;
  return r;
}

ScalePlan plan_scale(int pw, int ph, const Rect& dest) {
  ScalePlan p;
  if (pw <= 0 || ph <= 0) return p;
  p.exact = dest.w % pw == 0 && dest.h % ph == 0 && dest.w >= pw && dest.h >= ph;
  if (!p.exact) {
    p.prescale_w = pw * std::max(1, (dest.w + pw - 1) / pw);
    p.prescale_h = ph * std::max(1, (dest.h + ph - 1) / ph);
  }
  return p;
}

namespace {

// For one axis: the picture pixel each window pixel shows, and how much of the next one is
// blended in (0-256), as bilinear sampling of the picture enlarged by the next whole factor gives.
struct Tap {
  int index;
  unsigned next;  // weight of index + 1
};

std::vector<Tap> taps(int picture, int window) {
  std::vector<Tap> out(static_cast<std::size_t>(window));
  const int k = std::max(1, (window + picture - 1) / picture);
  const long texels = static_cast<long>(picture) * k;
  for (int x = 0; x < window; ++x) {
    // Texel space of the enlarged picture, in 1/256ths: centre of window pixel x minus half a texel.
    const long p256 = ((2L * x + 1) * texels * 256) / (2L * window) - 128;
    long t0 = p256 >> 8;
    unsigned frac = static_cast<unsigned>(p256 & 255);
    if (p256 < 0) {
      t0 = 0;
      frac = 0;
    }
    long t1 = std::min(t0 + 1, texels - 1);
    const int s0 = static_cast<int>(t0 / k), s1 = static_cast<int>(t1 / k);
    out[static_cast<std::size_t>(x)] = {s0, s0 == s1 ? 0u : frac};
  }
  return out;
}

inline uint32_t blend(uint32_t a, uint32_t b, unsigned w) {
  if (w == 0) return a;
  const uint32_t rb = ((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8;
  const uint32_t g = ((a & 0x00FF00) * (256 - w) + (b & 0x00FF00) * w) >> 8;
  return (rb & 0xFF00FF) | (g & 0x00FF00);
}

}  // namespace

void scale_picture(const vpc::Image& picture, uint32_t* out, int pitch, const Rect& dest) {
  if (dest.w <= 0 || dest.h <= 0 || picture.width <= 0 || picture.height <= 0) return;
  const std::vector<Tap> columns = taps(picture.width, dest.w);
  const std::vector<Tap> rows = taps(picture.height, dest.h);
  // Each picture row is widened once; window rows are copies of a widened row or blends of two.
  std::vector<uint32_t> wide[2] = {std::vector<uint32_t>(static_cast<std::size_t>(dest.w)),
                                   std::vector<uint32_t>(static_cast<std::size_t>(dest.w))};
  int wide_row[2] = {-1, -1};
  auto widened = [&](int row) -> const uint32_t* {
    for (int i = 0; i < 2; ++i)
      if (wide_row[i] == row) return wide[i].data();
    const int slot = wide_row[0] < wide_row[1] ? 0 : 1;  // rows come in order: drop the older
    const uint32_t* src = &picture.pixels[static_cast<std::size_t>(row) * picture.width];
    uint32_t* w = wide[slot].data();
    for (int x = 0; x < dest.w; ++x) {
      const Tap t = columns[static_cast<std::size_t>(x)];
      w[x] = t.next ? blend(src[t.index], src[t.index + 1], t.next) : src[t.index];
    }
    wide_row[slot] = row;
    return w;
  };
  for (int y = 0; y < dest.h; ++y) {
    const Tap t = rows[static_cast<std::size_t>(y)];
    uint32_t* line = out + static_cast<std::size_t>(dest.y + y) * pitch + dest.x;
    const uint32_t* a = widened(t.index);
    if (t.next == 0) {
      std::memcpy(line, a, static_cast<std::size_t>(dest.w) * 4);
      continue;
    }
    const uint32_t* b = widened(t.index + 1);
    a = widened(t.index);  // still cached: two slots
    for (int x = 0; x < dest.w; ++x) line[x] = blend(a[x], b[x], t.next);
  }
}

void unscale(const uint32_t* pixels, int pitch, const Rect& dest, int pw, int ph, vpc::Image& out) {
  out.width = pw;
  out.height = ph;
  out.pixels.resize(static_cast<std::size_t>(pw) * ph);
  for (int y = 0; y < ph; ++y) {
    const int wy = dest.y + static_cast<int>((2 * y + 1) * static_cast<long>(dest.h) / (2 * ph));
    for (int x = 0; x < pw; ++x) {
      const int wx = dest.x + static_cast<int>((2 * x + 1) * static_cast<long>(dest.w) / (2 * pw));
      out.pixels[static_cast<std::size_t>(y) * pw + x] =
          pixels[static_cast<std::size_t>(wy) * pitch + wx] & 0xFFFFFF;
    }
  }
}

}  // namespace window
