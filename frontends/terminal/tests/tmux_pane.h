// A program run in a tmux pane of its own server, as a user would see it in a terminal: keys sent,
// the pane captured, its modes asked, and the shell's view of the terminal after the program ends.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing.h"

namespace terminal::testing {

bool have_tmux();

// Runs a shell command; its standard output, and the exit status in `status` when given.
std::string shell(const std::string& command, int* status = nullptr);
// Single-quoted for sh.
std::string quoted(const std::string& s);

class Pane {
 public:
  // Starts `command` (a line for sh; @DIR@ stands for the pane's own folder) in a pane of
  // width x height. Around it the pane records the
  // terminal's modes before and after (stty -g), the command's exit status, prints "after" and
  // reads a line.
  Pane(int width, int height, const std::string& command, const std::string& environment = "");
  ~Pane();

  std::vector<std::string> capture(bool escapes = false) const;  // rows, trailing blanks removed
  std::string format(const std::string& f) const;                // tmux display -p
  void send(const std::string& keys) const;                      // tmux key names
  void send_text(const std::string& text) const;                 // literal
  void resize(int width, int height) const;
  // Waits until `done` holds (true) or the time is up (false).
  bool wait_for(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(15)) const;
  bool shows_text(const std::string& text) const;
  bool wait_for_text(const std::string& text) const;
  bool wait_until_ended() const;  // the command has ended and the shell printed "after"
  // Types a line at the shell's prompt after the command; what the shell read.
  std::string line_read_after() const;

  int exit_status() const;      // of the command, -1 when it did not record one
  bool modes_restored() const;  // stty -g after equals before
  int command_pid() const;      // the pid the command ran as
  const vpc::testing::TempDir& dir() const { return dir_; }
  std::string tmux(const std::string& args) const;

 private:
  vpc::testing::TempDir dir_;
  std::string socket_;
};

// A row of text with its trailing blanks removed, as capture gives it.
std::string trim_right(std::string s);
// The rows without the blank ones at the bottom.
std::vector<std::string> without_trailing_blank_rows(std::vector<std::string> rows);
// Page 0 as a run's --dump wrote it, rows trimmed as capture gives them; empty when unreadable.
std::vector<std::string> dumped_screen(const std::string& dump_path);

}  // namespace terminal::testing
