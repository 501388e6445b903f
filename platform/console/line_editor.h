// DOS's line editor: standard input from the console is read a line at a time, echoed through
// the console as it is typed, with backspace, Esc (the line abandoned) and Ctrl+C (INT 23h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/board.h"

namespace vpc {

class LineEditor {
 public:
  explicit LineEditor(Board& board) : board_(board) {}
  // As much as `count` of the line typed, reading a new line when none is left.
  int read(uint8_t* buffer, int count);

 private:
  void fill();

  Board& board_;
  std::string line_;  // what DOS holds of the last line typed
};

}  // namespace vpc
