// What the monitor shows, laid out in terminal character cells: the text screen cell for cell
// (display start, line offset and cell height as far as whole cells can follow them; 40 columns
// two terminal columns a cell), the graphics modes as upper half blocks scaled to the terminal,
// or a notice when the terminal is too small.
#pragma once

#include <cstdint>
#include <vector>

#include "frontends/terminal/colour.h"
#include "platform/devices/vga.h"

namespace terminal {

struct Cell {
  char32_t glyph = U' ';
  uint32_t fg = kDefaultColour;
  uint32_t bg = kDefaultColour;
  bool operator==(const Cell&) const = default;
};

struct CursorSpot {
  bool visible = false;
  int x = 0, y = 0;
  bool block = false;  // a cursor over most of the cell, else an underline
  bool operator==(const CursorSpot&) const = default;
};

struct Frame {
  int width = 0, height = 0;
  std::vector<Cell> cells;
  CursorSpot cursor;
  bool too_small = false;  // the notice is shown in place of the screen

  Cell& at(int x, int y) { return cells[static_cast<std::size_t>(y * width + x)]; }
  const Cell& at(int x, int y) const { return cells[static_cast<std::size_t>(y * width + x)]; }
  void reset(int w, int h) {
    width = w;
    height = h;
    cells.assign(static_cast<std::size_t>(w * h), Cell{});
    cursor = CursorSpot{};
    too_small = false;
  }
};

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr char32_t kUpperHalf = U'\u2580';

// frame: the vertical retrace count, which gives the blink phase as the monitor shows it.
void compose(const vpc::Vga& vga, uint64_t frame, int columns, int rows, Frame& out);

// The text row of video memory that terminal row t (0-24) shows for a cell height in scan lines:
// the one under the middle of the 16 scan lines the row stands for.
unsigned text_row_for(int t, unsigned cell_height);

}  // namespace terminal
