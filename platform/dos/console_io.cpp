// DOS's standard input and output: the console line DOS reads whole before a program sees any of
// it, the redirection the interpreter's < and > leave to a program and its children, and the
// stream calls of pc.h over them.
#include <algorithm>

#include "platform/bios/video.h"
#include "platform/machine.h"

namespace vpc {

void Machine::fill_console_line() {
  // DOS reads a whole line from the keyboard, echoing it through the console, before a read
  // of standard input sees any of it.
  std::string line;
  auto echo = [this](std::string_view s) {
    for (unsigned char c : s) {
      step(cost::kConsoleChar);
      console_.write(c);
    }
  };
  for (;;) {
    const Key k = keyboard_.read_key();
    const uint8_t c = k.ascii;
    if (c == 0x0D) {
      echo("\r\n");
      console_line_ = line + "\r\n";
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
      call_vector(vector(0x23));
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
      bios::beep(*this);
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

int Machine::read_console(uint8_t* buffer, int count) {
  if (count <= 0) return 0;
  if (console_line_.empty()) fill_console_line();
  const int n = std::min<int>(count, static_cast<int>(console_line_.size()));
  std::copy_n(console_line_.begin(), n, buffer);
  console_line_.erase(0, static_cast<std::size_t>(n));
  return n;
}

int Machine::standard_handle(int which) const {
  for (auto p = processes_.rbegin(); p != processes_.rend(); ++p)
    if (p->standard[which]) return *p->standard[which];
  return pc::kStandardConsole;
}

int Machine::redirect_standard(int which, int target) {
  const int before = standard_handle(which);
  if (!processes_.empty()) processes_.back().standard[which] = target;
  return before;
}

int Machine::write_stdout(const uint8_t* data, int count) {
  const int to = standard_handle(1);
  if (to == pc::kStandardNul) return count;
  if (to >= 0) return fs_.write(to, data, count);
  for (int i = 0; i < count; ++i) console_.write(data[i]);
  return count;
}

int Machine::read_stdin(uint8_t* buffer, int count) {
  const int from = standard_handle(0);
  if (from == pc::kStandardNul) return 0;
  if (from >= 0) return fs_.read(from, buffer, count);
  return read_console(buffer, count);
}

int Machine::stdin_getc() {
  Process& p = processes_.back();
  for (;;) {
    if (p.stdin_eof) return -1;
    uint8_t c = 0;
    step(cost::kDosCall);
    if (read_stdin(&c, 1) != 1) return -1;
    if (c == 0x1A) {  // Ctrl+Z ends text-mode input for good
      p.stdin_eof = true;
      return -1;
    }
    if (c == '\r') continue;
    return c;
  }
}

}  // namespace vpc

namespace pc {

using vpc::current_machine;
namespace cost = vpc::cost;

void stdout_write(std::string_view text) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  for (unsigned char c : text) {
    if (c == '\n') {
      m.step(cost::kConsoleChar);
      const uint8_t cr = '\r';
      m.write_stdout(&cr, 1);
    }
    m.step(cost::kConsoleChar);
    m.write_stdout(&c, 1);
  }
}

void stdout_putc(char ch) { stdout_write(std::string_view(&ch, 1)); }

int stdin_getc() { return current_machine().stdin_getc(); }

}  // namespace pc
