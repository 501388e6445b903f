// Brings the terminal from what it shows to a new frame: only the cells that changed, with as
// few colour changes and cursor moves as the order of the cells allows. Everything it sends is
// its own escape sequences and the UTF-8 of the glyphs; no byte of the cells' source is passed on.
#pragma once

#include <string>

#include "frontends/terminal/colour.h"
#include "frontends/terminal/screen.h"

namespace terminal {

class Painter {
 public:
  // cursor_shapes: the terminal takes DECSCUSR for block and underline cursors.
  Painter(ColourDepth depth, bool cursor_shapes) : depth_(depth), cursor_shapes_(cursor_shapes) {}

  // Appends to `out` what draws `next`; nothing when the terminal already shows it.
  void paint(const Frame& next, std::string& out);
  // The terminal's content and modes are unknown (after a resize or a resume): the next paint
  // clears it and draws everything.
  void invalidate() { valid_ = false; }

  // The top `rows` rows of a frame as lines of text for the terminal's normal screen, each ending
  // in CR LF, trailing black blanks left out: what a program leaves on screen when it ends.
  void append_lines(const Frame& frame, int rows, std::string& out);

 private:
  void move_to(int x, int y, std::string& body);
  void set_colours(const Cell& c, std::string& body);

  ColourDepth depth_;
  bool cursor_shapes_;
  Frame shown_;
  bool valid_ = false;
  int cx_ = -1, cy_ = -1;  // where the terminal's cursor is, -1 when unknown
  uint32_t fg_ = kDefaultColour, bg_ = kDefaultColour;
  bool bold_ = false, reverse_ = false;
  CursorSpot cursor_;
  bool cursor_known_ = false;
  int shape_ = -1;
};

// The bytes of one glyph.
void append_utf8(std::string& out, char32_t c);

}  // namespace terminal
