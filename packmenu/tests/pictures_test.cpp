// The three built-in pictures keep the plan the menu and the lists are drawn over.
#include <gtest/gtest.h>

#include <set>

#include "packmenu/tests/helpers.h"

namespace packmenu::testing {
namespace {

// A cell is two bytes, character then attribute, and a row is 160 bytes. Rows and columns count
// from 1, so row 2, column 1 is byte 160.
uint8_t ch(const ScreenPicture& p, int row, int col) {
  return p[static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2)];
}
uint8_t at(const ScreenPicture& p, int row, int col) {
  return p[static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2 + 1)];
}

// What differs from picture to picture. The upper bar at rows 11-13 and the start of the free band
// at row 14 are common to all, and the band ends just above lower_bar.
struct Plan {
  const char* name;
  const ScreenPicture* picture;
  int heading_first, heading_last;  // columns
  int lower_bar;                    // first row
  int band_last;                    // last row of the free band
};
const Plan kPlans[] = {
    {"title", &title_picture, 2, 80, 19, 18},
    {"ansi list", &ansi_list_picture, 11, 66, 21, 20},
    {"vga list", &vga_list_picture, 14, 66, 21, 20},
};

// The attribute counts too: a space in dark grey looks the same on the screen but is not blank
// here.
bool blank_cell(const ScreenPicture& p, int row, int col) {
  return ch(p, row, col) == ' ' && at(p, row, col) == 0x0F;
}

// The free band is where the menu draws its entries and the lists their names, so the picture must
// leave it empty.
TEST(Pictures, BlankRowsBarsAndFreeBandAreWhereTheMenuExpectsThem) {
  for (const Plan& plan : kPlans) {
    SCOPED_TRACE(plan.name);
    const ScreenPicture& p = *plan.picture;
    std::set<int> blank_rows = {1, 10, 24, 25};
    for (int r = 14; r <= plan.band_last; ++r) blank_rows.insert(r);
    for (int row : blank_rows) {
      for (int col = 1; col <= 80; ++col) EXPECT_TRUE(blank_cell(p, row, col)) << row << "," << col;
    }
    // A bar is three rows: lower half blocks in bright white, full blocks in light grey, upper
    // half blocks in dark grey. The lower bar takes rows 19-21 in the title and 21-23 in the
    // lists.
    for (int bar : {11, plan.lower_bar}) {
      for (int col = 1; col <= 80; ++col) {
        EXPECT_EQ(ch(p, bar, col), 220);
        EXPECT_EQ(at(p, bar, col), 0x0F);
        EXPECT_EQ(ch(p, bar + 1, col), 219);
        EXPECT_EQ(at(p, bar + 1, col), 0x07);
        EXPECT_EQ(ch(p, bar + 2, col), 223);
        EXPECT_EQ(at(p, bar + 2, col), 0x08);
      }
    }
  }
}

TEST(Pictures, HeadingsAreBlockLettersInDarkGreyWithinTheirColumns) {
  const std::set<uint8_t> blocks = {219, 220, 223, 221, 222};
  for (const Plan& plan : kPlans) {
    SCOPED_TRACE(plan.name);
    const ScreenPicture& p = *plan.picture;
    // The test on inside catches a heading that is too wide; these two flags catch one that is too
    // narrow, by asking for a block in both its first and last column.
    bool first_used = false, last_used = false;
    for (int row = 2; row <= 9; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const uint8_t c = ch(p, row, col);
        const bool inside = col >= plan.heading_first && col <= plan.heading_last;
        // A space shows no foreground, so it may carry the blank attribute or the heading's dark
        // grey, and it may stand in any column.
        if (c == ' ') {
          EXPECT_TRUE(at(p, row, col) == 0x0F || at(p, row, col) == 0x08);
          continue;
        }
        EXPECT_TRUE(inside) << row << "," << col;
        EXPECT_TRUE(blocks.count(c)) << row << "," << col;
        EXPECT_EQ(at(p, row, col), 0x08) << row << "," << col;
        first_used = first_used || col == plan.heading_first;
        last_used = last_used || col == plan.heading_last;
      }
    }
    EXPECT_TRUE(first_used && last_used) << "the heading spans its columns";
  }
}

TEST(Pictures, TitleTextsStandExactlyAsWritten) {
  std::string hit, note;
  for (int col = 1; col <= 80; ++col) {
    hit += static_cast<char>(ch(title_picture, 22, col));
    note += static_cast<char>(ch(title_picture, 23, col));
    EXPECT_EQ(at(title_picture, 22, col), 0x0F);
    EXPECT_EQ(at(title_picture, 23, col), 0x0F);
  }
  // Whole rows are compared, so the padding fixes the position as well: 30 + 21 + 29 is 80
  // columns.
  EXPECT_EQ(hit, std::string(30, ' ') + "Hit [SPACE] to select" + std::string(29, ' '));
  EXPECT_EQ(note, std::string(7, ' ') + "Note: This ansi viewer cannot be used on any other ansi's or vga's" +
                      std::string(7, ' '));
}

}  // namespace
}  // namespace packmenu::testing
