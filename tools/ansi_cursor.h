// The part of the DOS ANSI driver that the build-time converters share: the parameters of an
// ESC[ sequence and the commands that move the cursor on an 80x25 page. Each converter keeps
// its own drawing, clearing and wrapping at the right edge.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tools {

struct AnsiCursor {
  int row = 0, column = 0, saved_row = 0, saved_column = 0;
  bool wrap = true;
  std::vector<int> params;

  // After ESC[: no parameters yet.
  void begin() { params.assign(1, 0); }

  // Takes a byte of the sequence's parameters; false when the byte is not one and ends it.
  bool parameter(unsigned char c) {
    if (c >= '0' && c <= '9') {
      params.back() = std::min(params.back() * 10 + (c - '0'), 9999);
      return true;
    }
    if (c == ';') {
      params.push_back(0);
      return true;
    }
    return c == '=' || c == '?';
  }

  int param(std::size_t i, int fallback) const {
    return i < params.size() && params[i] > 0 ? params[i] : fallback;
  }

  // Carries out a cursor command (moves, place, save and restore, wrap on and off); false for
  // any other final byte.
  bool move(unsigned char c) {
    switch (c) {
      case 'A': row = std::max(0, row - param(0, 1)); return true;
      case 'B': row = std::min(24, row + param(0, 1)); return true;
      case 'C': column = std::min(79, column + param(0, 1)); return true;
      case 'D': column = std::max(0, column - param(0, 1)); return true;
      case 'H':
      case 'f':
        if (param(0, 1) <= 25) row = param(0, 1) - 1;
        column = std::min(80, param(1, 1)) - 1;
        return true;
      case 's': saved_row = row, saved_column = column; return true;
      case 'u': row = saved_row, column = saved_column; return true;
      case 'h':
        if (param(0, 0) == 7) wrap = true;
        return true;
      case 'l':
        if (param(0, 0) == 7) wrap = false;
        return true;
      default: return false;
    }
  }
};

}  // namespace tools
