/*
 * Sets VGA state by hand, composes it into a terminal frame and checks the cells, colours and
 * cursor that come out. The text tests share a fixture that starts in mode 3; its helpers write
 * text memory and CRTC registers, and its compose() turns the state of that moment into a new
 * Frame, so registers have to be set before the call. The graphics tests set up their own Vga and
 * reuse one Frame for several calls. No real terminal takes part: its size is just a pair of
 * arguments.
 */
#include "frontends/terminal/screen.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/machine.h"

namespace {

using terminal::Cell;
using terminal::Frame;

class TextScreen : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so registers and DAC entries changed in one
  // test do not carry over to the next.
  void SetUp() override { vga.set_mode(3, vpc::rom_font_8x16()); }
  void put(unsigned cell, uint8_t ch, uint8_t attr) {
    vga.text[cell * 2] = ch;
    vga.text[cell * 2 + 1] = attr;
  }
  // Every memory row m of the window carries its number in its first two cells.
  void number_rows() {
    // Only the last two digits are written, so row 130 carries "30". 200 rows reach well past the
    // 25 of page 0, which the tests of the display start and the cell height need.
    for (unsigned m = 0; m < 200; ++m) {
      put(m * 80, static_cast<uint8_t>('0' + m / 10 % 10), 0x07);
      put(m * 80 + 1, static_cast<uint8_t>('0' + m % 10), 0x07);
    }
  }
  // Works only on a row whose first two cells show digits, so number_rows() has to come first and
  // the screen must start at column 0.
  int row_shown(const Frame& f, int t) {
    return static_cast<int>(f.at(0, t).glyph - U'0') * 10 + static_cast<int>(f.at(1, t).glyph - U'0');
  }
  void set_crtc(int index, unsigned value) {
    vga.crtc[static_cast<std::size_t>(index)] = static_cast<uint8_t>(value);
  }
  // The start counts cells, not bytes, and is split over two 8-bit registers: 2000 is 0x07D0, so
  // 0x0C gets 0x07 and 0x0D gets 0xD0.
  void set_start(unsigned start) {
    set_crtc(0x0C, start >> 8);
    set_crtc(0x0D, start & 0xFF);
  }
  Frame compose(int columns = 80, int rows = 25, uint64_t frame = 0) {
    Frame f;
    terminal::compose(vga, frame, columns, rows, f);
    return f;
  }
  vpc::Vga vga;
};

TEST_F(TextScreen, CellsShowTheirGlyphsInThePaletteColours) {
  // The low four bits of the attribute are the foreground and the next three the background: 0x1E
  // is yellow (14) on blue (1).
  put(0, 'A', 0x1E);
  put(80 * 25 - 1, 0xB0, 0x4F);
  put(5, 0x01, 0x07);
  put(6, 0x00, 0x07);
  Frame f = compose();
  EXPECT_FALSE(f.too_small);
  EXPECT_EQ(f.at(0, 0), (Cell{U'A', 0xFFFF55, 0x0000AA}));
  EXPECT_EQ(f.at(79, 24), (Cell{U'\u2591', 0xFFFFFF, 0xAA0000}));
  EXPECT_EQ(f.at(5, 0).glyph, U'\u263A') << "control codes show as the PC's pictures";
  EXPECT_EQ(f.at(6, 0).glyph, U' ');

  // The colours come from the DAC, so a program that reprograms it changes them.
  vga.dac[1] = vpc::Rgb6{63, 0, 0};
  // Attribute 0x1E takes its background from entry 1, and the 6-bit maximum 63 has to widen to
  // 0xFF.
  EXPECT_EQ(compose().at(0, 0).bg, 0xFF0000u);
}

TEST_F(TextScreen, LargerTerminalCentresTheScreen) {
  put(0, 'A', 0x07);
  Frame f = compose(100, 30);
  // The spare space is halved on both axes: (100 - 80) / 2 = 10 columns and (30 - 25) / 2 = 2
  // whole rows.
  EXPECT_EQ(f.at(10, 2).glyph, U'A');
  EXPECT_EQ(f.at(9, 2), Cell{}) << "outside the screen is the terminal's own background";
  EXPECT_EQ(f.at(10, 1), Cell{});
}

TEST_F(TextScreen, DisplayStartShiftsRowsAndColumns) {
  number_rows();
  struct Case {
    unsigned start;
    int first_row_shown;
  };
  // The starts are multiples of 80, so 1920 begins at memory row 24. The last row shown is at most
  // 25 + 24 = 49, which two digits can still tell apart.
  for (Case c : {Case{0, 0}, Case{80, 1}, Case{2000, 25}, Case{1920, 24}}) {
    set_start(c.start);
    Frame f = compose();
    for (int t : {0, 24})
      EXPECT_EQ(row_shown(f, t), c.first_row_shown + t) << "start " << c.start << " row " << t;
  }
  // A start that is not a multiple of 80 moves every row sideways into the next memory row.
  put(3, 'X', 0x07);
  // With start 3, the last column of row 0 shows cell 3 + 79 = 82, which is the third cell of
  // memory row 1.
  put(80 + 2, 'Y', 0x07);
  set_start(3);
  Frame f = compose();
  EXPECT_EQ(f.at(0, 0).glyph, U'X');
  EXPECT_EQ(f.at(79, 0).glyph, U'Y');
}

TEST_F(TextScreen, CellHeightSqueezesOrStretchesTheRows) {
  number_rows();
  // Register value 2: three-line rows, so page 0 fills the top fifth of the screen and the
  // memory behind it shows below.
  set_crtc(0x09, 2);
  Frame squeezed = compose();
  for (int t = 0; t < 5; ++t) EXPECT_LT(row_shown(squeezed, t), 25) << t;
  EXPECT_EQ(row_shown(squeezed, 0), 2);
  EXPECT_EQ(row_shown(squeezed, 4), 24);
  EXPECT_GE(row_shown(squeezed, 5), 25);
  EXPECT_EQ(row_shown(squeezed, 24), 130 % 100) << "rows carry the last two digits of their number";
  // 32-line rows: each text row stands twice as tall.
  set_crtc(0x09, 31);
  Frame tall = compose();
  EXPECT_EQ(row_shown(tall, 0), 0);
  EXPECT_EQ(row_shown(tall, 1), 0);
  EXPECT_EQ(row_shown(tall, 2), 1);
  EXPECT_EQ(row_shown(tall, 24), 12);
}

TEST_F(TextScreen, BlinkingCellsGoDarkInTheOffPhase) {
  // 0x8E has bit 7 set and 0x1E does not, so only the X may blink.
  put(0, 'X', 0x8E);
  put(1, 'Y', 0x1E);
  EXPECT_EQ(compose(80, 25, 0).at(0, 0).glyph, U'X');
  // Frame 16 lies in the off phase and frame 0 in the on phase. Only the glyph goes; the cell
  // keeps both its colours.
  EXPECT_EQ(compose(80, 25, 16).at(0, 0), (Cell{U' ', 0xFFFF55, 0x000000}));
  EXPECT_EQ(compose(80, 25, 16).at(1, 0).glyph, U'Y');
  // With blinking switched off in the attribute controller, bit 7 is a bright background.
  vga.attribute_mode &= static_cast<uint8_t>(~0x08);
  EXPECT_EQ(compose(80, 25, 16).at(0, 0), (Cell{U'X', 0xFFFF55, 0x555555}));
}

TEST_F(TextScreen, CursorStandsAtItsCell) {
  const unsigned at = 5 * 80 + 10;
  set_crtc(0x0E, at >> 8);
  set_crtc(0x0F, at & 0xFF);
  set_crtc(0x0A, 13);
  set_crtc(0x0B, 14);
  // Cell 410 is column 10, row 5. Centring in 100x27 adds 10 columns and 1 row, hence 20 and 6.
  EXPECT_EQ(compose(100, 27).cursor, (terminal::CursorSpot{true, 20, 6, false}));
  set_start(80);
  EXPECT_EQ(compose().cursor, (terminal::CursorSpot{true, 10, 4, false}))
      << "the cursor moves with the display start";
  set_crtc(0x0A, 0);
  set_crtc(0x0B, 15);
  EXPECT_TRUE(compose().cursor.block);
  // Bit 5 of the cursor start register switches the cursor off, whatever its lines are.
  set_crtc(0x0A, 0x20);
  EXPECT_FALSE(compose().cursor.visible);
  // The cursor is switched on again first, so that only the display start, now past cell 410, can
  // hide it.
  set_crtc(0x0A, 0);
  set_start(2000);
  EXPECT_FALSE(compose().cursor.visible) << "a cursor in memory that is not on screen";
}

TEST_F(TextScreen, DisplayOffIsBlack) {
  put(0, 'A', 0x1F);
  // Bit 5 of sequencer register 1 turns the display off while text memory keeps its contents.
  vga.seq[1] |= 0x20;
  EXPECT_EQ(compose().at(0, 0), (Cell{U' ', 0, 0}));
  EXPECT_FALSE(compose().cursor.visible);
}

TEST_F(TextScreen, TooSmallTerminalGetsANoticeInstead) {
  // The smiling face stands for the screen's contents: the notice has no such character, so
  // finding it would mean the screen was drawn.
  put(0, 0x01, 0x1F);
  for (auto [w, h] : {std::pair{79, 25}, std::pair{80, 24}, std::pair{20, 5}}) {
    Frame f = compose(w, h);
    EXPECT_TRUE(f.too_small) << w << "x" << h;
    std::u32string text;
    for (const Cell& c : f.cells) text += c.glyph;
    // In a narrow terminal a phrase may be split between rows, so the wording is looked for only
    // at widths 79 and 80.
    if (w >= 60) {
      EXPECT_NE(text.find(U"80x25"), std::u32string::npos);
      EXPECT_NE(text.find(U"this one has " + std::u32string(1, U'0' + static_cast<char32_t>(w / 10)) +
                          std::u32string(1, U'0' + static_cast<char32_t>(w % 10))),
                std::u32string::npos);
    }
    EXPECT_EQ(text.find(U'\u263A'), std::u32string::npos) << "nothing of the screen is drawn";
  }
  // Wrapped to narrow widths, the notice is whole: its words, row after row, are all there.
  for (auto [w, h] : {std::pair{40, 12}, std::pair{24, 10}, std::pair{12, 24}}) {
    Frame f = compose(w, h);
    std::string words;
    for (int y = 0; y < h; ++y) {
      std::string row;
      for (int x = 0; x < w; ++x) row += static_cast<char>(f.at(x, y).glyph);
      std::istringstream in(row);
      // Reading word by word drops padding and line ends, so the comparison does not depend on
      // where the notice wraps or stands.
      for (std::string word; in >> word;) words += (words.empty() ? "" : " ") + word;
    }
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    EXPECT_EQ(words, "The screen needs a terminal of 80x25 characters; this one has " + size +
                         ". Make it larger to go on. Ctrl+\\ ends the program.")
        << size;
  }
}

TEST(GraphicsScreen, Mode13hIsDrawnWithHalfBlocksKeepingItsShape) {
  vpc::Vga vga;
  vga.set_mode(0x13, vpc::rom_font_8x16());
  // Top half red, bottom half blue; the left 2 columns alternate black and white.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      vga.frame_buffer[static_cast<std::size_t>(y * 320 + x)] = x < 2 ? (x == 0 ? 0 : 15) : (y < 100 ? 4 : 1);
  Frame f;
  terminal::compose(vga, 0, 80, 25, f);
  ASSERT_FALSE(f.too_small);
  // 25 rows hold 50 pixel rows; 4:3 makes the picture 67 cells wide, centred.
  const int left = (80 - 67) / 2;
  EXPECT_EQ(f.at(left - 1, 0), Cell{});
  EXPECT_EQ(f.at(left + 66, 0).bg, 0xAA0000u);
  EXPECT_EQ(f.at(left + 67, 0), Cell{});
  EXPECT_EQ(f.at(left + 30, 0), (Cell{U' ', 0xAA0000, 0xAA0000}));
  // Cell row 12 holds pixel rows 24 and 25, and the colours change at 25. The upper half is
  // therefore the red foreground and the lower half the blue background.
  EXPECT_EQ(f.at(left + 30, 12), (Cell{terminal::kUpperHalf, 0xAA0000, 0x0000AA}))
      << "the row where red meets blue";
  EXPECT_EQ(f.at(left + 30, 24).bg, 0x0000AAu);
  // The first cell covers black, white and red columns: their average.
  const uint32_t mixed = f.at(left, 0).bg;
  // A cell spans 320 / 67, about 4.8 source columns. Pure red would have no blue at all, so the
  // blue part proves that the white column was counted.
  EXPECT_GT(mixed >> 16, 0x55u);
  EXPECT_GT(mixed & 0xFF, 0x20u);
  EXPECT_FALSE(f.cursor.visible);

  // Now 100 pixel rows give a picture 133 cells wide, starting at column (160 - 133) / 2 = 13,
  // with blue from cell row 25.
  terminal::compose(vga, 0, 160, 50, f);
  EXPECT_EQ(f.at(60, 24), (Cell{U' ', 0xAA0000, 0xAA0000})) << "a larger terminal gets a larger picture";
  EXPECT_EQ(f.at(60, 25).bg, 0x0000AAu);
  EXPECT_EQ(f.at(12, 0), Cell{});
  EXPECT_NE(f.at(13, 0), Cell{});
}

TEST(GraphicsScreen, SixteenColourAndFortyColumnModesAreDrawnAsTheMonitorShowsThem) {
  vpc::Vga vga;
  // The buffer keeps four bytes per offset, one for each plane, and each offset covers eight
  // pixels, so 80 offsets make one line.
  vga.set_mode(0x12, vpc::rom_font_8x16());
  // Red (colour 4, plane 2) over the top half of the 480 lines, blue (plane 0) below.
  for (std::size_t offset = 0; offset < 80 * 480; ++offset)
    vga.frame_buffer[offset * 4 + (offset < 80 * 240 ? 2 : 0)] = 0xFF;
  Frame f;
  terminal::compose(vga, 0, 80, 25, f);
  EXPECT_EQ(f.at(40, 0), (Cell{U' ', 0xAA0000, 0xAA0000}));
  EXPECT_EQ(f.at(40, 24), (Cell{U' ', 0x0000AA, 0x0000AA}));

  // Mode 1 has 40 columns, so each cell takes two on an 80-column terminal: the glyph in the
  // first, a blank in the same colours in the second.
  vga.set_mode(0x01, vpc::rom_font_8x16());
  vga.text[0] = 'A';
  vga.text[2] = 'B';
  vga.text[3] = 0x1F;
  terminal::compose(vga, 0, 80, 25, f);
  EXPECT_EQ(f.at(0, 0).glyph, U'A');
  EXPECT_EQ(f.at(1, 0).glyph, U' ');
  EXPECT_EQ(f.at(2, 0), (Cell{U'B', 0xFFFFFF, 0x0000AA})) << "the second cell two columns on";
  EXPECT_EQ(f.at(3, 0), (Cell{U' ', 0xFFFFFF, 0x0000AA}));
}

}  // namespace
