#include "frontends/window/viewport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace window {
namespace {

TEST(FitDisplay, KeepsTheMonitorShapeInAnyWindow) {
  struct Case {
    int pw, ph, ww, wh;
    bool integer;
    Rect want;
  };
  const Case cases[] = {
      {720, 400, 960, 720, false, {0, 0, 960, 720}},
      {320, 200, 640, 480, false, {0, 0, 640, 480}},
      {720, 400, 1920, 1080, false, {240, 0, 1440, 1080}},  // bars at the sides
      {720, 400, 800, 1000, false, {0, 200, 800, 600}},     // bars above and below
      {720, 400, 300, 200, false, {16, 0, 267, 200}},       // smaller than the picture
      // Whole factors: the pair nearest to 4:3 that fits, then the largest.
      {320, 200, 1920, 1080, true, {320, 40, 1280, 1000}},   // 4x5: 1.28
      {720, 400, 2560, 1440, true, {560, 120, 1440, 1200}},  // 2x3: 1.2
      {720, 400, 1440, 800, true, {0, 0, 1440, 800}},
      {320, 200, 640, 400, true, {0, 0, 640, 400}},
      {720, 400, 700, 500, true, {16, 0, 667, 500}},  // too small for 1x: the plain fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pw) + "x" + std::to_string(c.ph) + " in " + std::to_string(c.ww) + "x" +
                 std::to_string(c.wh) + (c.integer ? " integer" : ""));
    EXPECT_EQ(fit_display(c.pw, c.ph, c.ww, c.wh, c.integer), c.want);
  }
}

TEST(PlanScale, WholeFactorsAreOneStepAndOthersGoThroughTheNextWholeSize) {
  EXPECT_TRUE(plan_scale(320, 200, {0, 0, 640, 400}).exact);
  const ScalePlan p = plan_scale(720, 400, {0, 0, 960, 720});
  EXPECT_FALSE(p.exact);
  EXPECT_EQ(p.prescale_w, 1440);
  EXPECT_EQ(p.prescale_h, 800);
  const ScalePlan down = plan_scale(720, 400, {0, 0, 267, 200});
  EXPECT_EQ(down.prescale_w, 720);  // shrinking: nothing to enlarge first
}

TEST(Unscale, PicksEachPixelBackOutOfABlockScaledWindow) {
  // A 3x2 picture scaled 3x horizontally and 2x vertically, placed at (1, 1) in a 12x6 window.
  const uint32_t picture[6] = {1, 2, 3, 4, 5, 6};
  std::vector<uint32_t> window(12 * 6, 0xFF00FF);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) window[(1 + y) * 12 + 1 + x] = picture[(y / 2) * 3 + x / 3];
  vpc::Image out;
  unscale(window.data(), 12, {1, 1, 9, 4}, 3, 2, out);
  EXPECT_EQ(out.width, 3);
  EXPECT_EQ(out.height, 2);
  EXPECT_EQ(out.pixels, std::vector<uint32_t>(picture, picture + 6));
}

}  // namespace
}  // namespace window

namespace window {
namespace {

vpc::Image checker(int w, int h) {
  vpc::Image image{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.pixels.push_back(static_cast<uint32_t>((x * 37 + y * 101) * 0x010305) & 0xFFFFFF);
  return image;
}

TEST(ScalePicture, WholeFactorsGiveEqualBlocksThatUnscaleExactly) {
  const vpc::Image picture = checker(32, 20);
  const Rect dest{5, 3, 96, 80};  // 3x by 4x
  std::vector<uint32_t> window(110 * 90, 0xABCDEF);
  scale_picture(picture, window.data(), 110, dest);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 96; ++x)
      ASSERT_EQ(window[(3 + y) * 110 + 5 + x], picture.pixels[(y / 4) * 32 + x / 3]) << x << "," << y;
  EXPECT_EQ(window[0], 0xABCDEFu);  // nothing outside dest is touched
  EXPECT_EQ(window[(3 + 80) * 110 + 5], 0xABCDEFu);
  vpc::Image back;
  unscale(window.data(), 110, dest, 32, 20, back);
  EXPECT_EQ(back.pixels, picture.pixels);
}

TEST(ScalePicture, OtherFactorsBlendOnlyNeighboursAtTheSeams) {
  const vpc::Image picture = checker(72, 40);
  const Rect dest{0, 0, 96, 72};  // 4/3 by 9/5, as text mode in a 960x720 window
  std::vector<uint32_t> window(96 * 72, 0);
  scale_picture(picture, window.data(), 96, dest);
  int pure = 0;
  for (int y = 0; y < 72; ++y) {
    for (int x = 0; x < 96; ++x) {
      const uint32_t p = window[y * 96 + x];
      const int sx = x * 72 / 96, sy = y * 40 / 72;
      bool one_of = false;
      for (int shift = 0; shift < 24; shift += 8) {
        int lo = 255, hi = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const uint32_t n = picture.pixels[std::clamp(sy + dy, 0, 39) * 72 + std::clamp(sx + dx, 0, 71)];
            one_of |= shift == 0 && n == p;
            lo = std::min(lo, static_cast<int>(n >> shift) & 0xFF);
            hi = std::max(hi, static_cast<int>(n >> shift) & 0xFF);
          }
        const int c = static_cast<int>(p >> shift) & 0xFF;
        ASSERT_TRUE(c >= lo && c <= hi) << x << "," << y;
      }
      pure += one_of;
    }
  }
  // Sharper than plain bilinear, which would blend nearly every pixel at these factors.
  EXPECT_GT(pure, 96 * 72 / 5);
}

}  // namespace
}  // namespace window
