#include "frontends/window/viewport.h"

#include <gtest/gtest.h>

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
      {320, 200, 1920, 1080, true, {320, 40, 1280, 1000}},  // 4x5: 1.28
      {720, 400, 2560, 1440, true, {560, 120, 1440, 1200}}, // 2x3: 1.2
      {720, 400, 1440, 800, true, {0, 0, 1440, 800}},
      {320, 200, 640, 400, true, {0, 0, 640, 400}},
      {720, 400, 700, 500, true, {16, 0, 667, 500}},       // too small for 1x: the plain fit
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
