#include "platform/console/console.h"

#include <algorithm>
#include <string>

#include "platform/bios/keyboard_bios.h"
#include "platform/bios/video.h"
#include "platform/board.h"

namespace vpc {

namespace {
// The columns of the current mode (80, or 40 in the 40-column modes and mode 13h), bounded as
// the video BIOS bounds them; none at all counts as 80.
int columns(const Board& m) { return m.bda_word(pc::bda::kColumns) ? bios::columns(m) : 80; }
// SGR colour numbers 30-37/40-47 in the PC's colour order.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

void AnsiConsole::reset() {
  attribute = 0x07;
  wrap = true;
  state_ = State::text;
  count_ = 0;
  saved_row_ = saved_column_ = 0;
}

void AnsiConsole::end_shown_file() {
  if (shown_files_ == 0 || --shown_files_ > 0) return;
  for (const std::string& report : shown_reports_) m_.keyboard().take_back_input(report);
  shown_reports_.clear();
}

void AnsiConsole::line_feed() {
  const int row = m_.cursor_row();
  if (row + 1 >= m_.text_rows()) {
    bios::scroll_up(m_, 1, attribute, 0, 0, m_.text_rows() - 1, columns(m_) - 1);
    bios::set_cursor(m_, row, m_.cursor_column());
  } else {
    bios::set_cursor(m_, row + 1, m_.cursor_column());
  }
}

void AnsiConsole::put_char(uint8_t ch) {
  int row = m_.cursor_row();
  int column = m_.cursor_column();
  switch (ch) {
    case 0x07: bios::beep(m_); return;
    case 0x08:
      if (column > 0) bios::set_cursor(m_, row, column - 1);
      return;
    case 0x09: {  // DOS expands tabs with blanks up to the next multiple of eight
      const int stop = (column / 8 + 1) * 8;
      for (int c = column; c < stop; ++c) put_char(' ');
      return;
    }
    case 0x0A: line_feed(); return;
    case 0x0D: bios::set_cursor(m_, row, 0); return;
    default: break;
  }
  bios::put_cell(m_, row, column, ch, attribute);
  if (column + 1 < columns(m_)) {
    bios::set_cursor(m_, row, column + 1);
  } else if (wrap) {
    // The driver wraps at once: the cursor is on the next row as soon as column 80 is written.
    bios::set_cursor(m_, row, 0);
    line_feed();
  }
}

// A byte is shown once the whole of it has come down the line, which takes it after the last.
void AnsiConsole::pace() {
  const int64_t arrived = std::max<int64_t>(m_.now(), line_free_) + byte_nanos_;
  m_.advance_to(arrived);
  line_free_ = arrived;
}

void AnsiConsole::interpret(uint8_t ch) {
  switch (state_) {
    case State::text:
      if (ch == 0x1B) {
        state_ = State::escape;
      } else {
        put_char(ch);
      }
      return;
    case State::escape:
      if (ch == '[') {
        state_ = State::bracket;
        count_ = 0;
        have_digit_ = false;
        params_.fill(0);
      } else {
        state_ = State::text;
        put_char(0x1B);
        interpret(ch);
      }
      return;
    case State::quoted:
      // A key reassignment's string is short and on one line. One that is not closed there is
      // not a string: the sequence is dropped and what follows is shown, so a stray quote cannot
      // swallow the rest of a file.
      if (ch == quote_) {
        state_ = State::bracket;
      } else if (ch == '\r' || ch == '\n' || ++quoted_length_ > kMaxQuoted) {
        state_ = State::text;
        interpret(ch);
      }
      return;
    case State::bracket:
      if (ch >= '0' && ch <= '9') {
        if (count_ == 0) count_ = 1;
        if (count_ <= kMaxParams) {
          int& p = params_[count_ - 1];
          p = p > 9999 ? p : p * 10 + (ch - '0');
        }
        have_digit_ = true;
        return;
      }
      if (ch == ';') {
        if (count_ == 0) count_ = 1;
        ++count_;
        return;
      }
      if (ch == '=' || ch == '?' || ch == ' ') return;
      if (ch == '"' || ch == '\'') {  // strings appear in key reassignments
        if (count_ == 0) count_ = 1;
        quote_ = ch;
        quoted_length_ = 0;
        state_ = State::quoted;
        return;
      }
      state_ = State::text;
      if (count_ > kMaxParams) count_ = kMaxParams;
      execute(ch);
      return;
  }
}

void AnsiConsole::execute(uint8_t final) {
  const int rows = m_.text_rows();
  const int row = m_.cursor_row();
  const int column = m_.cursor_column();
  switch (final) {
    case 'A': bios::set_cursor(m_, std::max(0, row - param(0, 1)), column); break;
    case 'B': bios::set_cursor(m_, std::min(rows - 1, row + param(0, 1)), column); break;
    case 'C': bios::set_cursor(m_, row, std::min(columns(m_) - 1, column + param(0, 1))); break;
    case 'D': bios::set_cursor(m_, row, std::max(0, column - param(0, 1))); break;
    case 'H':
    case 'f': {
      const int r = param(0, 1);
      const int c = std::min(columns(m_), param(1, 1));
      bios::set_cursor(m_, r > rows ? row : r - 1, c - 1);
      break;
    }
    case 'J':
      bios::scroll_up(m_, 0, attribute, 0, 0, rows - 1, columns(m_) - 1);
      bios::set_cursor(m_, 0, 0);
      break;
    case 'K':
      for (int c = column; c < columns(m_); ++c) bios::put_cell(m_, row, c, ' ', attribute);
      break;
    case 'm': select_graphic_rendition(); break;
    case 'n':
      if (param(0, 0) == 6) {
        const std::string report = "\x1B[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "R";
        const std::size_t typed = m_.keyboard().push_input(report);
        if (shown_files_ > 0 && typed > 0) shown_reports_.push_back(report.substr(0, typed));
      }
      break;
    case 's':
      saved_row_ = row;
      saved_column_ = column;
      break;
    case 'u': bios::set_cursor(m_, std::min(saved_row_, rows - 1), saved_column_); break;
    case 'h':
      if (param(0, 0) == 7) wrap = true;
      break;
    case 'l':
      if (param(0, 0) == 7) wrap = false;
      break;
    default:  // R, p (key reassignment: never honoured), q and anything unknown
      break;
  }
}

void AnsiConsole::select_graphic_rendition() {
  if (count_ == 0) {
    attribute = 0x07;
    return;
  }
  for (std::size_t i = 0; i < count_; ++i) {
    const int p = params_[i];
    if (p == 0)
      attribute = 0x07;
    else if (p == 1)
      attribute |= 0x08;
    else if (p == 4)
      attribute = static_cast<uint8_t>((attribute & 0xF8) | 0x01);
    else if (p == 5)
      attribute |= 0x80;
    else if (p == 7)
      attribute = static_cast<uint8_t>((attribute & 0x88) | 0x70);
    else if (p == 8)
      attribute = static_cast<uint8_t>(attribute & 0x88);
    else if (p >= 30 && p <= 37)
      attribute = static_cast<uint8_t>((attribute & 0xF8) | kAnsiToPc[p - 30]);
    else if (p >= 40 && p <= 47)
      attribute = static_cast<uint8_t>((attribute & 0x8F) | kAnsiToPc[p - 40] << 4);
  }
}

}  // namespace vpc
