/*
 * Redraws a terminal by difference: paint() compares the cells with shown_, its copy of what was
 * sent before, and sends those that differ as a cursor move, a colour change and a glyph.
 * move_to() and set_colours() leave out what the terminal already has, so cx_, cy_, fg_, bg_,
 * bold_ and reverse_ must follow whatever is sent. append_lines() uses the same colour state for
 * plain rows and then marks the picture invalid, so a later paint() starts from a clear.
 */
#include "frontends/terminal/painter.h"

namespace terminal {

namespace {

int luminance(uint32_t c) {
  if (c == kDefaultColour) return 0;
  return static_cast<int>(((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 4 + (c & 0xFF) * 2);
}

void append_number(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c > 0x10FFFF) c = U'?';  // never a control
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For example, U+2580 splits into 2, 0x16 and 0x00 and goes out as E2 96 80.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void Painter::move_to(int x, int y, std::string& body) {
  if (x == cx_ && y == cy_) return;
  // A step right on the same row is relative, with the count left out when it is 1: from column 3
  // to 7 sends ESC [ 4 C. Other moves, and those from an unknown column, are absolute, row first
  // and counted from 1.
  if (y == cy_ && cx_ >= 0 && x > cx_) {
    body += "\x1b[";
    if (x - cx_ > 1) append_number(body, x - cx_);
    body += 'C';
  } else {
    body += "\x1b[";
    append_number(body, y + 1);
    body += ';';
    append_number(body, x + 1);
    body += 'H';
  }
  cx_ = x;
  cy_ = y;
}

void Painter::set_colours(const Cell& c, std::string& body) {
  uint32_t fg = c.fg, bg = c.bg;
  bool reverse = false;
  if (depth_ == ColourDepth::none) {
    reverse = c.bg != kDefaultColour && luminance(c.bg) > luminance(c.fg);
    fg = bg = kDefaultColour;
  }
  const bool bold = needs_bold(depth_, fg);
  if (fg == fg_ && bg == bg_ && bold == bold_ && reverse == reverse_) return;
  body += "\x1b[";
  std::string params;
  if ((bold_ && !bold) || (reverse_ && !reverse)) {
    // Bold and reverse are only undone by a reset, which also resets both colours.
    params = "0";
    // With the state back at its defaults, the tests below send again the colours, bold or reverse
    // that the new cell still needs.
    bold_ = reverse_ = false;
    fg_ = bg_ = kDefaultColour;
  }
  const auto add = [&params](const std::string& p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  if (bold && !bold_) add("1");
  if (reverse && !reverse_) add("7");
  if (fg != fg_) {
    std::string p;
    append_colour(p, depth_, fg, false);
    add(p);
  }
  if (bg != bg_) {
    std::string p;
    append_colour(p, depth_, bg, true);
    add(p);
  }
  body += params;
  body += 'm';
  fg_ = fg;
  bg_ = bg;
  bold_ = bold;
  reverse_ = reverse;
}

void Painter::append_lines(const Frame& frame, int rows, std::string& out) {
  fg_ = bg_ = kDefaultColour;
  bold_ = reverse_ = false;
  const auto blank = [](const Cell& c) {
    return (c.glyph == U' ' || c.glyph == U'\u00A0') && (c.bg == 0 || c.bg == kDefaultColour);
  };
  for (int y = 0; y < rows && y < frame.height; ++y) {
    int end = frame.width;
    while (end > 0 && blank(frame.at(end - 1, y))) --end;
    for (int x = 0; x < end; ++x) {
      set_colours(frame.at(x, y), out);
      append_utf8(out, frame.at(x, y).glyph);
    }
    // The reset comes before the line break because a terminal may fill a line it scrolls in with
    // the current background.
    if (fg_ != kDefaultColour || bg_ != kDefaultColour || bold_ || reverse_) out += "\x1b[0m";
    fg_ = bg_ = kDefaultColour;
    bold_ = reverse_ = false;
    out += "\r\n";
  }
  valid_ = false;
}

void Painter::paint(const Frame& next, std::string& out) {
  std::string body;
  if (!valid_ || shown_.width != next.width || shown_.height != next.height) {
    // Attributes are reset before the clear, since many terminals erase with the current
    // background colour.
    body += "\x1b[0m\x1b[2J";
    fg_ = bg_ = kDefaultColour;
    bold_ = reverse_ = false;
    cx_ = cy_ = -1;
    shown_.reset(next.width, next.height);  // what the clear leaves
    cursor_known_ = false;
    valid_ = true;
  }
  for (int y = 0; y < next.height; ++y) {
    for (int x = 0; x < next.width; ++x) {
      const Cell& c = next.at(x, y);
      if (c == shown_.at(x, y)) continue;
      move_to(x, y, body);
      set_colours(c, body);
      append_utf8(body, c.glyph);
      shown_.at(x, y) = c;
      // Auto-wrap is off, so the cursor stays in the last column.
      cx_ = x + 1 < next.width ? x + 1 : -1;
    }
  }
  const CursorSpot& want = next.cursor;
  // With nothing to change, out stays untouched, and TerminalFrontend::draw() then skips the
  // write.
  if (body.empty() && cursor_known_ && want == cursor_) return;

  std::string head;
  if (!body.empty() && (cursor_.visible || !cursor_known_)) {
    head += "\x1b[?25l";  // no cursor flying over the cells while they are drawn
    // Marking it hidden makes the tail show it again after the cells, even when the wanted spot is
    // the same as before.
    cursor_.visible = false;
  }
  std::string tail;
  if (want.visible) {
    // The move is built after the body because cx_ and cy_ now tell where the last drawn cell left
    // the cursor.
    move_to(want.x, want.y, tail);
    const int shape = want.block ? 1 : 3;  // blinking, as the VGA cursor blinks
    if (cursor_shapes_ && (shape != shape_ || !cursor_known_)) {
      tail += "\x1b[";
      append_number(tail, shape);
      tail += " q";
      shape_ = shape;
    }
    if (!cursor_.visible || !cursor_known_) tail += "\x1b[?25h";
  } else if (cursor_.visible || !cursor_known_) {
    tail += "\x1b[?25l";
  }
  cursor_ = want;
  cursor_known_ = true;
  // Synchronized output: terminals that know it show the frame at once, the others ignore it.
  out += "\x1b[?2026h";
  out += head;
  out += body;
  out += tail;
  out += "\x1b[?2026l";
}

}  // namespace terminal
