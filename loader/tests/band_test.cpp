// The text band on screen: where glyphs appear, what shows through, double height, the bounce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "loader/tests/fixture.h"

namespace {

using loader::LoaderState;
using loader::testing::flat_picture;
using loader::testing::run_routine;

uint8_t pixel(const vpc::Machine& m, int row, int column) { return m.vga().frame_buffer[row * 320 + column]; }
bool glyph_bit(uint8_t ch, int row, int column) { return loader::kFontSlots[ch * 16 + row] & (0x80 >> column); }

TEST(Band, FirstGlyphShowsAtTheRightEdgeInItsFirstFrame) {
  auto r = run_routine([](LoaderState&) { loader::run_frame(); }, "[Ts 2][Tc 200]A[END]", &flat_picture(7));
  const auto& m = *r.run.machine;
  EXPECT_EQ(r.state->band.band_top, 164);
  for (int j = 0; j < 16; ++j) {
    const int row = 164 + 1 + 8 + j;  // band row 0, frame row 8
    for (int x = 0; x < 8; ++x) {
      const int column = 312 + x;
      const uint8_t want = column < 319 && glyph_bit('A', j, x) ? 200 : 7;
      EXPECT_EQ(pixel(m, row, column), want) << "row " << row << " column " << column;
    }
    for (int column = 0; column < 312; ++column) ASSERT_EQ(pixel(m, row, column), 7) << column;
  }
}

TEST(Band, SlowSpeedPlacesEveryFourthFrame) {
  // With the window up to the edge, the two rightmost columns show the new glyph's first two.
  std::vector<std::array<uint8_t, 10>> edges;  // screen columns 310-319 of one glyph row, per frame
  const int j = 6;                              // a row where both glyphs have pixels
  run_routine(
      [&](LoaderState& s) {
        for (int f = 0; f < 5; ++f) {
          loader::run_frame();
          std::array<uint8_t, 10> e{};
          for (int x = 0; x < 10; ++x) e[x] = pc::graphics_window()[(s.band.band_top + 9 + j) * 320 + 310 + x];
          edges.push_back(e);
        }
      },
      "[Ts 0][Tr 320][Tc 200]\xDB\xDB[END]", &flat_picture(7));
  ASSERT_EQ(edges.size(), 5u);
  auto lit = [](const std::array<uint8_t, 10>& e) {
    std::string s;
    for (uint8_t p : e) s += p == 200 ? '#' : '.';
    return s;
  };
  // Character 219 is a full block: 8 lit columns.
  EXPECT_EQ(lit(edges[0]), "........##");
  EXPECT_EQ(lit(edges[1]), "......####");
  EXPECT_EQ(lit(edges[3]), "..########");
  EXPECT_EQ(lit(edges[4]), "##########");  // the next glyph placed in frame 5, 8 pixels after the first
}

TEST(Band, TransparentAndProtectedColours) {
  // Left half of the picture colour 50, right half 60; a band of full blocks.
  static loader::PictureBlock picture = flat_picture(60);
  for (int y = 0; y < 200; ++y) std::fill_n(picture.begin() + loader::kPaletteBytes + y * 320, 160, 50);
  struct Case {
    const char* head;
    bool text_on_50, text_on_60;
  } cases[] = {
      {"[Tc 200]", true, true},
      {"[Tc 200][Tm 277,50,277,277,277,277,277,277]", false, true},
      {"[Tc 200][Tm 306,316,277,277,277,277,277,277]", true, true},  // above 255: protects nothing
      {"[Tc 0]", false, false},                                       // colour 0 is never drawn
  };
  for (const auto& c : cases) {
    bool on_50 = false, on_60 = false, column_319 = false;
    run_routine(
        [&](LoaderState& s) {
          for (int f = 0; f < 90; ++f) {
            loader::run_frame();
            for (int r = 0; r < 34; ++r)
              for (int x = 0; x < 320; ++x) {
                if (pc::graphics_window()[(s.band.band_top + r) * 320 + x] != 200) continue;
                (x < 160 ? on_50 : on_60) = true;
                column_319 |= x == 319;
              }
          }
        },
        std::string("[Ts 2]") + c.head + std::string(100, '\xDB') + "[END]", &picture);
    EXPECT_EQ(on_50, c.text_on_50) << c.head;
    EXPECT_EQ(on_60, c.text_on_60) << c.head;
    EXPECT_FALSE(column_319) << c.head;
  }
}

TEST(Band, DoubleHeightDrawsEveryGlyphRowTwice) {
  struct Case {
    const char* text;
    const uint8_t* font;
    int font_height, top_offset, rows;
  } cases[] = {
      {"[Td 1][Tc 9]\xDB[END]", loader::kFontSlots.data(), 16, 0, 32},
      {"[Tf 1][Td 1][Tc 9]\xDB[END]", vpc::rom_font_8x14(), 14, 2, 28},
      {"[Tf 2][Td 1][Tv 3][Tc 9]\xDB[END]", vpc::rom_font_8x16(), 16, 3, 29},  // odd offset: first row once
  };
  for (const auto& c : cases) {
    auto r = run_routine([](LoaderState&) { loader::scroll_step(); }, c.text);
    const auto& cell = r.state->glyph_cell;
    int byte = 0;
    for (int row = 0; row < 34; ++row) {
      const int frame_row = row - 1;
      const bool inside = frame_row >= c.top_offset && frame_row < c.top_offset + c.rows;
      const uint8_t bits = inside ? c.font[0xDB * c.font_height + byte] : 0;
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(cell[row][x], (bits & (0x80 >> x)) ? 9 : 0) << c.text << " row " << row << " x " << x;
      if (inside && frame_row % 2 == 1) ++byte;
    }
  }
}

std::vector<int> band_rows(std::string_view text, int frames) {
  std::vector<int> rows;
  run_routine(
      [&](LoaderState& s) {
        loader::next_character();  // the commands at the head of the text
        for (int f = 0; f < frames; ++f) {
          loader::motion_step();
          rows.push_back(s.band.band_top);
        }
      },
      text);
  return rows;
}

TEST(Band, BouncesBetweenTheLimits) {
  std::vector<int> shipped;  // 164 down to 1, 1 again, 2 up to 164, 164 again, 163
  for (int r = 164; r >= 1; --r) shipped.push_back(r);
  for (int r = 1; r <= 164; ++r) shipped.push_back(r);
  shipped.push_back(164);
  shipped.push_back(163);
  EXPECT_EQ(band_rows("x[END]", static_cast<int>(shipped.size())), shipped);

  const auto limited = band_rows("[Tt 50][Tb 100]x[END]", 400);
  EXPECT_EQ(limited[164 - 51], 51);
  EXPECT_EQ(limited[164 - 51 + 1], 51);  // the turning row shows twice
  const std::vector<int> later(limited.begin() + 120, limited.end());
  EXPECT_EQ(*std::min_element(later.begin(), later.end()), 51);
  EXPECT_EQ(*std::max_element(later.begin(), later.end()), 99);

  // A bottom limit past the screen: the band's lowest row stops at screen row 199.
  const auto low = band_rows("[Tw 0][Tb 250]x[END]", 10);
  EXPECT_EQ(low, (std::vector<int>{166, 166, 165, 164, 163, 162, 161, 160, 159, 158}));

  // Crossed limits: the band stops on the row where it first turns.
  const auto crossed = band_rows("[Tt 100][Tb 50]x[END]", 70);
  EXPECT_EQ(std::vector<int>(crossed.end() - 5, crossed.end()), std::vector<int>(5, 101));

  EXPECT_EQ(band_rows("[Tw 4]x[END]", 3), (std::vector<int>{165, 165, 165}));
  // Turned down at once; the bottom limit 165 turns it up again on the spot.
  EXPECT_EQ(band_rows("[Tw 3]x[END]", 2), (std::vector<int>{165, 164}));
}

TEST(Band, OnlyTheBandRowsChange) {
  auto r = run_routine(
      [](LoaderState&) {
        std::memset(pc::graphics_window(), 7, 64000);
        for (int f = 0; f < 40; ++f) loader::run_frame();
      },
      "[Tc 200][Tl 400]" + std::string(60, '\xDB') + "[END]", &flat_picture(7));
  // The window is empty (left past right): nothing but the picture anywhere.
  const auto& fb = r.run.machine->vga().frame_buffer;
  EXPECT_EQ(std::count(fb.begin(), fb.begin() + 64000, 7), 64000);
}

}  // namespace
