#include "frontends/terminal/painter.h"

#include <gtest/gtest.h>

#include "frontends/terminal/colour.h"
#include "platform/machine.h"

namespace {

using terminal::Cell;
using terminal::ColourDepth;
using terminal::Frame;
using terminal::Painter;

// The printable text of terminal output, with its escape sequences taken out.
std::string visible_text(const std::string& out) {
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && static_cast<unsigned char>(out[i]) >= 0x20 &&
             static_cast<unsigned char>(out[i]) <= 0x3F)
        ++i;
      while (i < out.size() && out[i] == ' ') ++i;
      continue;
    }
    text += out[i];
  }
  return text;
}

Frame blank(int w = 80, int h = 25) {
  Frame f;
  f.reset(w, h);
  return f;
}

TEST(Painter, OnlyChangedCellsAreSent) {
  Painter p(ColourDepth::truecolor, true);
  Frame f = blank();
  f.at(0, 0) = Cell{U'A', 0xAAAAAA, 0x000000};
  f.at(1, 0) = Cell{U'B', 0xAAAAAA, 0x000000};
  std::string out;
  p.paint(f, out);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << "the first frame starts from a cleared terminal";
  EXPECT_EQ(visible_text(out), "AB");

  out.clear();
  p.paint(f, out);
  EXPECT_EQ(out, "") << "an unchanged frame sends nothing";

  f.at(10, 5) = Cell{U'\u2591', 0xFFFF55, 0x0000AA};
  out.clear();
  p.paint(f, out);
  EXPECT_EQ(visible_text(out), "\u2591");
  EXPECT_NE(out.find("\x1b[6;11H"), std::string::npos);
  EXPECT_NE(out.find("38;2;255;255;85;48;2;0;0;170m"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);

  p.invalidate();
  out.clear();
  p.paint(f, out);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << "after a resize or resume everything is drawn again";
  EXPECT_EQ(visible_text(out), "AB\u2591");
}

TEST(Painter, ColoursForEachDepth) {
  struct Case {
    ColourDepth depth;
    Cell cell;
    std::string sgr;
  };
  const Case cases[] = {
      {ColourDepth::truecolor, {U'x', 0xAA5500, 0x0000AA}, "\x1b[38;2;170;85;0;48;2;0;0;170m"},
      {ColourDepth::indexed256, {U'x', 0xAA5500, 0x0000AA}, "\x1b[38;5;130;48;5;19m"},
      {ColourDepth::indexed256, {U'x', 0x555555, 0xAAAAAA}, "\x1b[38;5;240;48;5;248m"},
      {ColourDepth::basic16, {U'x', 0xAA5500, 0x0000AA}, "\x1b[33;44m"},
      {ColourDepth::basic16, {U'x', 0xFFFF55, 0x55FFFF}, "\x1b[93;106m"},
      {ColourDepth::basic16, {U'x', 0xA05010, 0x0000B0}, "\x1b[33;44m"},  // a reprogrammed DAC: the nearest
      {ColourDepth::basic8, {U'x', 0xFFFF55, 0x0000AA}, "\x1b[1;33;44m"},
      {ColourDepth::none, {U'x', 0x000000, 0xAAAAAA}, "\x1b[7m"},
  };
  for (const Case& c : cases) {
    Painter p(c.depth, true);
    Frame f = blank(4, 1);
    f.at(0, 0) = c.cell;
    std::string out;
    p.paint(f, out);
    EXPECT_NE(out.find(c.sgr + "x"), std::string::npos)
        << static_cast<int>(c.depth) << ": " << out.substr(0, 80);
  }
}

TEST(Painter, BoldIsUndoneWhenTheNextCellIsNotBright) {
  Painter p(ColourDepth::basic8, false);
  Frame f = blank(4, 1);
  f.at(0, 0) = Cell{U'a', 0xFFFFFF, 0};
  f.at(1, 0) = Cell{U'b', 0xAAAAAA, 0};
  std::string out;
  p.paint(f, out);
  EXPECT_NE(out.find("\x1b[1;37;40ma\x1b[0;37;40mb"), std::string::npos) << out;
}

TEST(Painter, CursorIsPlacedShapedAndHidden) {
  Painter p(ColourDepth::truecolor, true);
  Frame f = blank();
  f.cursor = terminal::CursorSpot{true, 10, 5, false};
  std::string out;
  p.paint(f, out);
  EXPECT_NE(out.find("\x1b[6;11H\x1b[3 q\x1b[?25h"), std::string::npos) << "an underline cursor at its cell";

  f.cursor.x = 11;
  out.clear();
  p.paint(f, out);
  EXPECT_EQ(visible_text(out), "");
  EXPECT_NE(out.find("\x1b[C"), std::string::npos) << "one column on, from where it stood";
  EXPECT_EQ(out.find(" q"), std::string::npos) << "the shape is sent only when it changes";

  f.cursor.block = true;
  out.clear();
  p.paint(f, out);
  EXPECT_NE(out.find("\x1b[1 q"), std::string::npos);

  f.cursor.visible = false;
  out.clear();
  p.paint(f, out);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos);
}

// Whatever the text memory holds, the terminal gets glyphs and the painter's own sequences:
// no control byte, no C1 character, no sequence a terminal would act on beyond drawing.
TEST(Painter, TextMemoryNeverReachesTheTerminalAsControlBytes) {
  vpc::Vga vga;
  vga.set_mode(3, vpc::rom_font_8x16());
  for (std::size_t i = 0; i < vga.text.size(); ++i) vga.text[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  for (ColourDepth depth : {ColourDepth::truecolor, ColourDepth::basic8}) {
    Frame f;
    terminal::compose(vga, 0, 80, 25, f);
    Painter p(depth, true);
    std::string out;
    p.paint(f, out);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto b = static_cast<unsigned char>(out[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, out.size());
        ASSERT_EQ(out[i + 1], '[') << "only CSI sequences, at " << i;
        std::size_t j = i + 2;
        while (j < out.size() && static_cast<unsigned char>(out[j]) >= 0x20 &&
               static_cast<unsigned char>(out[j]) <= 0x3F)
          ++j;
        ASSERT_LT(j, out.size());
        EXPECT_NE(std::string("HCmJhlq").find(out[j]), std::string::npos) << "sequence ending in " << out[j];
        i = j;
        continue;
      }
      ASSERT_GE(b, 0x20) << "control byte " << int(b) << " at " << i;
      ASSERT_NE(b, 0x7F);
      if (b == 0xC2) {
        ASSERT_LT(i + 1, out.size());
        EXPECT_GE(static_cast<unsigned char>(out[i + 1]), 0xA0) << "a C1 control in UTF-8";
      }
    }
    EXPECT_EQ(visible_text(out).find('\x1b'), std::string::npos);
  }
}

TEST(ColourDepth, ChosenFromWhatTheTerminalSaysOfItself) {
  struct Case {
    const char* term;
    const char* colorterm;
    int colours, rgb;
    ColourDepth depth;
  };
  const Case cases[] = {
      {"xterm-256color", "truecolor", 256, 0, ColourDepth::truecolor},
      {"xterm-256color", "24bit", 256, -1, ColourDepth::truecolor},
      {"xterm-direct", nullptr, 16777216, 1, ColourDepth::truecolor},
      {"tmux-256color", nullptr, 256, -1, ColourDepth::indexed256},
      {"xterm", nullptr, 8, -1, ColourDepth::basic8},
      {"xterm-16color", nullptr, 16, -1, ColourDepth::basic16},
      {"vt100", nullptr, 0, -1, ColourDepth::none},
      {"screen-256color", nullptr, -1, -1, ColourDepth::indexed256},  // no terminfo: by name
      {"linux", nullptr, -1, -1, ColourDepth::basic8},
      {"someterm", nullptr, -1, -1, ColourDepth::basic16},
  };
  for (const Case& c : cases)
    EXPECT_EQ(terminal::choose_colour_depth(c.term, c.colorterm, c.colours, c.rgb), c.depth) << c.term;
}

TEST(ColourDepth, DefaultPaletteMapsOntoTheSixteenTerminalColours) {
  // PC colour order to ANSI order, exactly, for the BIOS's own palette.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(terminal::nearest_16(terminal::pc_colour(c)), c);
    EXPECT_EQ(terminal::pc_to_ansi(c), expected[c]);
  }
  EXPECT_EQ(terminal::nearest_256(0x000000), 16);
  EXPECT_EQ(terminal::nearest_256(0xFFFFFF), 231);
  EXPECT_EQ(terminal::nearest_256(0x808080), 244);
}

}  // namespace
