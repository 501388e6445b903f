// Turns an ANSI screen, as any ANSI editor saves it, into an 80x25 .BIN screen (character and
// attribute pairs), drawing it as the DOS ANSI driver would: the wrap comes right after column
// 80, ESC[...J clears the screen, SGR 7 and 8 set their colours, a Ctrl-Z ends the picture (so
// a SAUCE record is left out). A picture that would scroll the screen is refused with the line
// of the file that goes past row 25.
//
//   anstobin IN.ANS OUT.BIN
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/ansi_cursor.h"

namespace {

struct Failure {
  std::string message;
};

class Screen {
 public:
  explicit Screen(const std::string& name) : name_(name) { clear(); }

  void draw(const std::vector<uint8_t>& bytes) {
    for (pos_ = 0; pos_ < bytes.size(); ++pos_) {
      const uint8_t c = bytes[pos_];
      if (c == '\n') ++line_;
      if (c == 0x1A) return;
      if (state_ == 0)
        text(c);
      else
        sequence(c);
    }
  }

  std::array<uint8_t, 4000> cells{};

 private:
  void clear() {
    for (int i = 0; i < 2000; ++i) cells[i * 2] = ' ', cells[i * 2 + 1] = attribute_;
    at_.row = at_.column = 0;
  }

  // After a full 80-column row the driver has already wrapped, so the line end that follows
  // leaves an empty row: the usual reason an editor's 80x25 picture does not fit.
  // A cursor command after column 80 acts on the next row too: the wrap has happened.
  void settle_wrap() {
    if (!pending_wrap_) return;
    blank_row_ = true;
    pending_wrap_ = false;
    at_.column = 0;
    ++at_.row;
  }

  void text(uint8_t c) {
    switch (c) {
      case 0x1B: state_ = 1; return;
      case '\r':
        settle_wrap();
        at_.column = 0;
        return;
      case '\n':
        settle_wrap();
        ++at_.row;
        return;
      case 0x07: return;
      case 0x08: at_.column = std::max(0, at_.column - 1); return;
      case '\t': at_.column = std::min(80, (at_.column / 8 + 1) * 8); return;
      default: break;
    }
    if (at_.column >= 80) {
      if (!at_.wrap)
        at_.column = 79;
      else
        at_.column = 0, ++at_.row;
    }
    if (at_.row > 24) {
      throw Failure{
          name_ + ": line " + std::to_string(line_) + " draws below row 25; the screen is 80x25" +
          (blank_row_ ? " (a line of 80 characters followed by a line end leaves an empty row)" : "")};
    }
    cells[(at_.row * 80 + at_.column) * 2] = c;
    cells[(at_.row * 80 + at_.column) * 2 + 1] = attribute_;
    ++at_.column;
    pending_wrap_ = at_.column == 80 && at_.wrap;
  }

  void sequence(uint8_t c) {
    if (state_ == 1) {
      state_ = c == '[' ? 2 : 0;
      at_.begin();
      return;
    }
    if (at_.parameter(c)) return;
    state_ = 0;
    settle_wrap();
    if (at_.move(c)) return;
    switch (c) {
      case 'J': clear(); break;
      case 'K':
        for (int x = at_.column; x < 80 && at_.row < 25; ++x)
          cells[(at_.row * 80 + x) * 2] = ' ', cells[(at_.row * 80 + x) * 2 + 1] = attribute_;
        break;
      case 'm': rendition(); break;
      default: break;  // the driver's other commands change nothing a picture shows
    }
  }

  void rendition() {
    static constexpr uint8_t kColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI order to PC order
    for (int p : at_.params) {
      if (p == 0)
        attribute_ = 0x07;
      else if (p == 1)
        attribute_ |= 0x08;
      else if (p == 4)
        attribute_ = static_cast<uint8_t>((attribute_ & 0xF8) | 0x01);
      else if (p == 5)
        attribute_ |= 0x80;
      else if (p == 7)
        attribute_ = static_cast<uint8_t>((attribute_ & 0x88) | 0x70);
      else if (p == 8)
        attribute_ = static_cast<uint8_t>(attribute_ & 0x88);
      else if (p >= 30 && p <= 37)
        attribute_ = static_cast<uint8_t>((attribute_ & 0xF8) | kColour[p - 30]);
      else if (p >= 40 && p <= 47)
        attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | kColour[p - 40] << 4);
    }
  }

  const std::string& name_;
  std::size_t pos_ = 0;
  int line_ = 1, state_ = 0;
  tools::AnsiCursor at_;
  uint8_t attribute_ = 0x07;
  bool pending_wrap_ = false, blank_row_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: anstobin IN.ANS OUT.BIN\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw Failure{std::string("cannot read ") + argv[1]};
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string name = argv[1];
    Screen screen(name);
    screen.draw(bytes);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(screen.cells.data()), 4000);
    if (!out) throw Failure{std::string("cannot write ") + argv[2]};
  } catch (const Failure& f) {
    std::fprintf(stderr, "anstobin: %s\n", f.message.c_str());
    return 1;
  }
  return 0;
}
