// Where the picture goes in a window of any size: the 4:3 screen of a PC monitor, centred, with
// black bars where the window has another shape.
#pragma once

#include <cstdint>

#include "platform/render/render.h"

namespace window {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

constexpr double kMonitorAspect = 4.0 / 3.0;

// The largest 4:3 rectangle in the window; with `integer`, the largest one whose width and height
// are whole multiples of the picture's (the pair nearest to 4:3), so every pixel is a block of
// equal size. A window smaller than the picture gets the plain 4:3 fit.
Rect fit_display(int picture_w, int picture_h, int window_w, int window_h, bool integer);

// How the picture is scaled into `dest`: by whole factors with sharp edges, or, when the scale
// is not whole, first by the next whole factors and then smoothly down to the size, which keeps
// every pixel the same width without blurring it.
struct ScalePlan {
  bool exact = false;                  // dest is a whole multiple: one nearest-neighbour step
  int prescale_w = 0, prescale_h = 0;  // otherwise the intermediate size
};
ScalePlan plan_scale(int picture_w, int picture_h, const Rect& dest);

// The same scaling done on the processor, for windows drawn without a graphics card: the picture
// into `dest` of a 0x00RRGGBB buffer. Whole factors give blocks of equal pixels; other factors
// blend only the window pixels that straddle two picture pixels, as the two steps above do.
void scale_picture(const vpc::Image& picture, uint32_t* window_pixels, int pitch_pixels, const Rect& dest);

// Undoes the scaling of a window's pixels: the pixel under the centre of each picture pixel.
void unscale(const uint32_t* window_pixels, int pitch_pixels, const Rect& dest, int picture_w, int picture_h,
             vpc::Image& out);

}  // namespace window
