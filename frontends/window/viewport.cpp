#include "frontends/window/viewport.h"

#include <algorithm>
#include <cmath>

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

void unscale(const uint32_t* pixels, int pitch, const Rect& dest, int pw, int ph, vpc::Image& out) {
  out.width = pw;
  out.height = ph;
  out.pixels.resize(static_cast<std::size_t>(pw) * ph);
  for (int y = 0; y < ph; ++y) {
    const int wy = dest.y + static_cast<int>((2 * y + 1) * static_cast<long>(dest.h) / (2 * ph));
    for (int x = 0; x < pw; ++x) {
      const int wx = dest.x + static_cast<int>((2 * x + 1) * static_cast<long>(dest.w) / (2 * pw));
      out.pixels[static_cast<std::size_t>(y) * pw + x] = pixels[static_cast<std::size_t>(wy) * pitch + wx] & 0xFFFFFF;
    }
  }
}

}  // namespace window
