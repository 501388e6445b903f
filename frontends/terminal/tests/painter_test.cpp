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

// A row as a terminal shows it: its glyphs, then the rendition of each cell where it changes.
std::string shown_row(const std::string& text, const std::vector<std::string>& looks) {
  std::string out = text + " |";
  for (std::size_t x = 0; x < looks.size(); ++x)
    if (x == 0 || looks[x] != looks[x - 1]) out += " " + std::to_string(x) + ":" + looks[x];
  return out;
}

// A terminal as far as the painter drives it: CSI cursor moves, erase, the graphic rendition
// (reset, bold, reverse, the colours of every depth), UTF-8 glyphs without auto-wrap, and the
// carriage return and line feed of the lines left on the normal screen. Each
// cell keeps the glyph and the rendition it was drawn with.
class TerminalModel {
 public:
  TerminalModel(int width, int height) : width_(width), height_(height) { clear(); }

  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
               static_cast<unsigned char>(bytes[j]) <= 0x3F)
          ++j;
        ASSERT_LT(j, bytes.size()) << "an unfinished sequence";
        sequence(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
        continue;
      }
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == '\r' || b == '\n') {
        if (b == '\r') x_ = 0;
        else if (y_ + 1 < height_) ++y_;
        ++i;
        continue;
      }
      const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      ASSERT_GE(b, 0x20) << "a control byte";
      at(x_, y_) = {bytes.substr(i, n), look()};
      if (x_ + 1 < width_) ++x_;
      i += n;
    }
  }

  std::string row(int y) const {
    std::string text;
    std::vector<std::string> looks;
    for (int x = 0; x < width_; ++x) {
      const Shown& c = cells_[static_cast<std::size_t>(y * width_ + x)];
      text += c.glyph;
      looks.push_back(c.look);
    }
    return shown_row(text, looks);
  }

  // The glyph and rendition of one cell.
  std::pair<std::string, std::string> cell(int x, int y) const {
    const Shown& c = cells_[static_cast<std::size_t>(y * width_ + x)];
    return {c.glyph, c.look};
  }

 private:
  struct Shown {
    std::string glyph = " ";
    std::string look;
  };
  Shown& at(int x, int y) { return cells_[static_cast<std::size_t>(y * width_ + x)]; }
  void clear() { cells_.assign(static_cast<std::size_t>(width_ * height_), Shown{" ", look()}); }
  std::string look() const {
    return std::string(bold_ ? "bold " : "") + (reverse_ ? "reverse " : "") + "fg=" + fg_ + " bg=" + bg_;
  }

  void sequence(const std::string& params, char final) {
    if (!params.empty() && (params[0] == '?' || params.back() == ' ')) return;  // modes, cursor shape
    std::vector<int> p;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = params.find(';', start);
      const std::string one = params.substr(start, end == std::string::npos ? std::string::npos : end - start);
      p.push_back(one.empty() ? -1 : std::stoi(one));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    const auto arg = [&p](std::size_t i, int otherwise) { return i < p.size() && p[i] >= 0 ? p[i] : otherwise; };
    switch (final) {
      case 'H': y_ = arg(0, 1) - 1; x_ = arg(1, 1) - 1; break;
      case 'C': x_ = std::min(width_ - 1, x_ + arg(0, 1)); break;
      case 'J': ASSERT_EQ(arg(0, 0), 2); clear(); break;
      case 'm': rendition(p); break;
      default: FAIL() << "a sequence the painter does not send: " << final;
    }
  }

  void rendition(const std::vector<int>& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
      const int v = p[i] < 0 ? 0 : p[i];
      if (v == 0) {
        bold_ = reverse_ = false;
        fg_ = bg_ = "default";
      } else if (v == 1) {
        bold_ = true;
      } else if (v == 7) {
        reverse_ = true;
      } else if (v == 38 || v == 48) {
        std::string& colour = v == 38 ? fg_ : bg_;
        if (p.at(i + 1) == 5) {
          colour = "256:" + std::to_string(p.at(i + 2));
          i += 2;
        } else {
          colour = "rgb:" + std::to_string(p.at(i + 2)) + "," + std::to_string(p.at(i + 3)) + "," + std::to_string(p.at(i + 4));
          i += 4;
        }
      } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
        fg_ = "ansi:" + std::to_string(v);
      } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
        bg_ = "ansi:" + std::to_string(v - 10);
      } else {
        ADD_FAILURE() << "a rendition the painter does not send: " << v;
      }
    }
  }

  int width_, height_;
  std::vector<Shown> cells_;
  int x_ = 0, y_ = 0;
  bool bold_ = false, reverse_ = false;
  std::string fg_ = "default", bg_ = "default";
};

// How a terminal shows one cell drawn on its own, glyph and rendition: what every cell must look
// like, whatever was drawn before it.
std::pair<std::string, std::string> shown_alone(ColourDepth depth, const Cell& cell) {
  Painter p(depth, false);
  Frame f = blank(1, 1);
  f.at(0, 0) = cell;
  std::string out;
  p.paint(f, out);
  TerminalModel t(1, 1);
  t.feed(out);
  return t.cell(0, 0);
}

// Row y of a frame as the terminal must show it.
std::string expected_row(ColourDepth depth, const Frame& f, int y) {
  std::string text;
  std::vector<std::string> looks;
  for (int x = 0; x < f.width; ++x) {
    const auto [glyph, look] = shown_alone(depth, f.at(x, y));
    text += glyph;
    looks.push_back(look);
  }
  return shown_row(text, looks);
}

// A text screen of every attribute over the default palette, and the same screen with some of
// its cells changed, painted one after the other: after each paint the terminal shows every row
// of the frame, each cell with its own rendition.
TEST(Painter, TheTerminalShowsEveryRowOfEveryFrame) {
  vpc::Vga vga;
  vga.set_mode(3, vpc::rom_font_8x16());
  for (std::size_t i = 0; i < 2000; ++i) {
    vga.text[2 * i] = static_cast<uint8_t>('A' + i % 26);
    vga.text[2 * i + 1] = static_cast<uint8_t>((i * 37 + i / 80) & 0x7F);  // no blinking cells
  }
  Frame first;
  terminal::compose(vga, 0, 80, 25, first);
  for (std::size_t i = 0; i < 2000; i += 3) vga.text[2 * i + 1] = static_cast<uint8_t>(vga.text[2 * i + 1] ^ 0x70);
  Frame second;
  terminal::compose(vga, 0, 80, 25, second);

  for (ColourDepth depth : {ColourDepth::truecolor, ColourDepth::indexed256, ColourDepth::basic16,
                            ColourDepth::basic8, ColourDepth::none}) {
    SCOPED_TRACE(static_cast<int>(depth));
    Painter p(depth, true);
    TerminalModel terminal(80, 25);
    for (const Frame* f : {&first, &second}) {
      std::string out;
      p.paint(*f, out);
      terminal.feed(out);
      for (int y = 0; y < 25; ++y) ASSERT_EQ(terminal.row(y), expected_row(depth, *f, y)) << "row " << y + 1;
    }
  }
}

// The lines a program leaves on the normal screen show as the frame does, and what the shell
// writes after them has the terminal's own rendition, whatever the last cell of a row had.
TEST(Painter, LinesLeftOnTheNormalScreenEndInTheTerminalsOwnRendition) {
  Frame f = blank(4, 3);
  f.at(0, 0) = Cell{U'a', 0x000000, 0xAAAAAA};  // black on grey: reverse without colour
  f.at(1, 1) = Cell{U'b', 0xFFFFFF, 0x0000AA};  // bright on blue: bold on eight colours
  f.at(0, 2) = Cell{U'c', 0xAAAAAA, 0x000000};
  for (ColourDepth depth : {ColourDepth::truecolor, ColourDepth::basic8, ColourDepth::none}) {
    SCOPED_TRACE(static_cast<int>(depth));
    Painter p(depth, false);
    std::string out;
    p.append_lines(f, 3, out);
    out += "$";  // the shell's prompt
    TerminalModel terminal(4, 4);
    terminal.feed(out);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(terminal.row(y), expected_row(depth, f, y)) << "row " << y + 1;
    Frame prompt = blank(4, 1);
    prompt.at(0, 0).glyph = U'$';
    EXPECT_EQ(terminal.row(3), expected_row(depth, prompt, 0));
  }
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
