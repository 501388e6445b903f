// The whole of what the console wrote in one tall picture: the rows that scrolled off the top of
// the screen, in order, then the final screen, drawn with the screen's own characters and colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/vga.h"

namespace host {

class Scrollback {
 public:
  // Rows kept at most; past this the oldest are dropped, and the picture says so.
  static constexpr std::size_t kMaxRows = 50000;

  // `rows` rows of 80 character/attribute pairs leaving the top of the screen.
  void keep(const uint8_t* cells, int rows);

  std::size_t rows_kept() const { return cells_.size() / kRowBytes; }
  std::size_t rows_dropped() const { return dropped_; }

  // The PNG: every row kept, then the first `screen_rows` rows of the screen as `vga` holds
  // it, 720 dots wide, blinking characters in their on phase and no cursor. A screen left in a
  // graphics mode or another width adds no rows of its own, and the kept rows are drawn as the
  // standard 80-column text mode draws them.
  std::vector<uint8_t> picture(const vpc::Vga& vga, int screen_rows) const;

 private:
  static constexpr std::size_t kRowBytes = 160;
  std::vector<uint8_t> cells_;
  std::size_t dropped_ = 0;
};

}  // namespace host
