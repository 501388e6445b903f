#include "platform/console/line_editor.h"

#include <algorithm>

#include "platform/bios/keyboard_bios.h"
#include "platform/bios/video.h"
#include "platform/console/console.h"

namespace vpc {

void LineEditor::fill() {
  // DOS reads a whole line from the keyboard, echoing it through the console, before a read
  // of standard input sees any of it.
  std::string line;
  auto echo = [this](std::string_view s) {
    for (unsigned char c : s) {
      board_.step(cost::kConsoleChar);
      board_.console().write(c);
    }
  };
  for (;;) {
    const Key k = board_.keyboard().read_key();
    const uint8_t c = k.ascii;
    if (c == 0x0D) {
      echo("\r\n");
      line_ = line + "\r\n";
      return;
    }
    if (c == 0x08) {
      if (!line.empty()) {
        const bool control = static_cast<uint8_t>(line.back()) < 0x20;
        line.pop_back();
        echo(control ? "\b\b  \b\b" : "\b \b");
      }
      continue;
    }
    if (c == 0x03) {
      echo("^C\r\n");
      board_.call_vector(board_.vector(0x23));
      line.clear();
      continue;
    }
    if (c == 0x1B) {  // Esc abandons the line, as DOS does
      echo("\\\r\n");
      line.clear();
      continue;
    }
    if (c == 0x00 || c == 0x0A) continue;  // editing keys and Ctrl+Enter are not taken
    if (line.size() >= 127) {
      bios::beep(board_);
      continue;
    }
    line += static_cast<char>(c);
    if (c < 0x20) {
      echo(std::string("^") + static_cast<char>(c + 0x40));
    } else {
      echo(std::string_view(reinterpret_cast<const char*>(&c), 1));
    }
  }
}

int LineEditor::read(uint8_t* buffer, int count) {
  if (count <= 0) return 0;
  if (line_.empty()) fill();
  const int n = std::min<int>(count, static_cast<int>(line_.size()));
  std::copy_n(line_.begin(), n, buffer);
  line_.erase(0, static_cast<std::size_t>(n));
  return n;
}

}  // namespace vpc
