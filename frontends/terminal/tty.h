// The controlling terminal while a program runs in it: raw input, the alternate screen, and the
// promise to put everything back as it was on every way out (a normal end, an exception, exit(),
// SIGTERM/SIGINT/SIGHUP/SIGQUIT, a crash, a suspend), however the process leaves.
#pragma once

#include <string>
#include <string_view>

namespace terminal {

class Tty {
 public:
  // Standard input and output are a terminal that draws (TERM set and not "dumb").
  static bool available();

  Tty() = default;
  ~Tty() { leave(); }
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // Raw mode, the alternate screen, no auto-wrap, the cursor hidden; the handlers set up.
  bool enter(std::string& error);
  // Everything back as it was. Safe to call more than once.
  void leave();

  bool size(int& columns, int& rows) const;
  // What has been typed, without waiting; empty when nothing was.
  std::string read_available();
  // Waits up to timeout_ms for input or a signal; false once the input has closed.
  bool wait_input(int timeout_ms);
  // Writes all of it; false once the terminal is gone (hung up, closed).
  bool write(std::string_view bytes);

  // Set by the signal handlers, cleared by taking them.
  static bool take_resized();
  static bool take_resumed();  // back from a suspend: modes were re-applied, redraw everything

  // The TERM this terminal runs under, for the choices the painter makes.
  static std::string term_name();
};

}  // namespace terminal
