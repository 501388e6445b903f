// The console device: what DOS standard output goes through. It interprets ANSI escape
// sequences as the DOS ANSI driver does and writes at the BIOS cursor of page 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vpc {

class Board;

class AnsiConsole {
 public:
  explicit AnsiConsole(Board& board) : m_(board) {}
  void write(uint8_t ch) {
    if (byte_nanos_ > 0) pace();
    interpret(ch);
  }
  // Every byte arrives as over a modem line of `baud` bits a second (10 bits a byte), in
  // virtual time; 0: at once.
  void set_baud(uint32_t baud) { byte_nanos_ = baud ? 10'000'000'000 / static_cast<int64_t>(baud) : 0; }
  void reset();
  void begin_shown_file() { ++shown_files_; }
  void end_shown_file();

  uint8_t attribute = 0x07;
  bool wrap = true;
  // The colour of direct output (the C runtime's text attribute), beside the ANSI driver's own.
  uint8_t direct_attribute = 0x07;

 private:
  enum class State { text, escape, bracket, quoted };
  void interpret(uint8_t ch);
  void pace();
  void put_char(uint8_t ch);
  void line_feed();
  void execute(uint8_t final);
  void select_graphic_rendition();
  int param(std::size_t i, int fallback) const {
    return i < count_ && params_[i] > 0 ? params_[i] : fallback;
  }

  Board& m_;
  State state_ = State::text;
  static constexpr std::size_t kMaxParams = 16;
  std::array<int, kMaxParams> params_{};
  std::size_t count_ = 0;
  bool have_digit_ = false;
  uint8_t quote_ = 0;
  static constexpr std::size_t kMaxQuoted = 128;
  std::size_t quoted_length_ = 0;
  int saved_row_ = 0, saved_column_ = 0;
  int shown_files_ = 0;
  int64_t byte_nanos_ = 0;  // the time a byte takes on the line
  int64_t line_free_ = 0;   // when the line has sent the last byte
  std::vector<std::string> shown_reports_;  // what the reports put into the keyboard meanwhile
};

}  // namespace vpc
