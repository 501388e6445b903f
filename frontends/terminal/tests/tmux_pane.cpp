/*
 * Drives a private tmux server through shell commands and reads back what its pane shows. The
 * constructor writes a tmux configuration and a script into the pane's folder and starts the
 * script in a detached session. Input, capture and queries then all go through tmux(), while
 * results such as the exit status and the terminal modes come from files that the script leaves in
 * the folder. The waiting methods poll the screen and those files, so results are to be read only
 * after wait_until_ended() has returned true.
 */
#include "tmux_pane.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace terminal::testing {

// Reads the output to its end before pclose() collects the exit status. The status is -1 when the
// command cannot be started or did not exit normally, for example when a signal killed it.
std::string shell(const std::string& command, int* status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int s = ::pclose(p);
  if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

// Inside single quotes sh treats nothing as special, so only the quote itself needs care: it's
// becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

bool have_tmux() {
  int status = 0;
  shell("command -v tmux >/dev/null 2>&1", &status);
  return status == 0;
}

std::string trim_right(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

Pane::Pane(int width, int height, const std::string& command, const std::string& environment) {
  socket_ = (dir_.path() / "tmux.sock").string();
  // No status line, so the pane is the whole window; the pane stays readable after its program
  // has ended.
  dir_.write("tmux.conf",
             "set -g status off\n"
             "set -g remain-on-exit on\n"
             "set -g default-terminal tmux-256color\n"
             "set -g escape-time 0\n");
  const std::string d = dir_.str();
  std::string line = command;
  // Replaces every marker in the command; the environment text is put into the script as it is.
  for (std::size_t at; (at = line.find("@DIR@")) != std::string::npos;) line.replace(at, 5, d);
  // The order matters: the status is written before after.stty, and "after" is printed last, so
  // whoever sees both after.stty and "after" can rely on the status file.
  dir_.write("run.sh", "stty -g > " + quoted(d + "/before.stty") + "\n" + environment + "\n" + line +
                           "\necho $? > " + quoted(d + "/status") + "\nstty -g > " +
                           quoted(d + "/after.stty") +
                           "\nprintf 'after\\n'\n"
                           // The shell reads a line: the pane stays alive (tmux changes the modes of a
                           // dead pane), and a typed line shows that the terminal takes lines again.
                           "read line\necho \"$line\" > " +
                           quoted(d + "/line") + "\n");
  // The script path is quoted twice because two shells read it: the one started by popen() and the
  // one tmux runs the command with.
  tmux("-f " + quoted(d + "/tmux.conf") + " new-session -d -x " + std::to_string(width) + " -y " +
       std::to_string(height) + " -s probe " + quoted("sh " + quoted(d + "/run.sh")));
}

// Runs before dir_ is destroyed, so the server is told to stop while its socket's folder still
// belongs to the pane.
Pane::~Pane() { tmux("kill-server"); }

// TMUX is removed so that tests started inside tmux do not look nested, and COLORTERM so that the
// caller's value does not decide the colours. Error messages come back as ordinary output.
std::string Pane::tmux(const std::string& args) const {
  return shell("env -u TMUX -u COLORTERM LC_ALL=C.UTF-8 tmux -u -S " + quoted(socket_) + " " + args +
               " 2>&1");
}

std::vector<std::string> Pane::capture(bool escapes) const {
  std::istringstream in(tmux(std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t probe"));
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(trim_right(line));
  return rows;
}

std::string Pane::format(const std::string& f) const {
  return trim_right(tmux("display -p -t probe " + quoted(f)));
}
// The keys are not quoted, so "Up Down" sends two keys, and a backslash has to be escaped for the
// shell.
void Pane::send(const std::string& keys) const { tmux("send-keys -t probe " + keys); }
void Pane::send_text(const std::string& text) const { tmux("send-keys -l -t probe " + quoted(text)); }
void Pane::resize(int width, int height) const {
  tmux("resize-window -t probe -x " + std::to_string(width) + " -y " + std::to_string(height));
}

bool Pane::wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last check after the deadline catches a condition that became true during the final sleep.
  return done();
}

// Looks at one row at a time, so text that wraps onto the next row is not found.
bool Pane::shows_text(const std::string& text) const {
  for (const auto& row : capture())
    if (row.find(text) != std::string::npos) return true;
  return false;
}

bool Pane::wait_for_text(const std::string& text) const {
  return wait_for([&] { return shows_text(text); });
}

bool Pane::wait_until_ended() const {
  // The file check keeps a program that itself shows the word "after" from passing as ended.
  return wait_for([&] { return !dir_.read("after.stty").empty() && shows_text("after"); });
}

// Needs the script to be at its read, so the command must have ended. If no line arrives within
// five seconds, the result is empty.
std::string Pane::line_read_after() const {
  send_text("typed line");
  send("Enter");
  wait_for([&] { return !dir_.read("line").empty(); }, std::chrono::seconds(5));
  return trim_right(dir_.read("line"));
}

int Pane::exit_status() const {
  const std::string s = trim_right(dir_.read("status"));
  return s.empty() ? -1 : std::stoi(s);
}

bool Pane::modes_restored() const {
  const std::string before = dir_.read("before.stty"), after = dir_.read("after.stty");
  // Two missing records would compare equal, so an empty one counts as not restored.
  return !before.empty() && before == after;
}

int Pane::command_pid() const {
  // The script does not write this file; the command has to put its own pid there, otherwise the
  // result is -1.
  const std::string s = trim_right(dir_.read("pid"));
  return s.empty() ? -1 : std::stoi(s);
}

std::vector<std::string> without_trailing_blank_rows(std::vector<std::string> rows) {
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::vector<std::string> dumped_screen(const std::string& dump_path) {
  std::ifstream in(dump_path);
  std::vector<std::string> rows;
  if (!in) return rows;
  // A file that opens but does not hold valid JSON throws here instead of giving an empty result.
  const nlohmann::json j = nlohmann::json::parse(in);
  for (const auto& row : j["screen_text"]) rows.push_back(trim_right(row.get<std::string>()));
  return without_trailing_blank_rows(rows);
}

}  // namespace terminal::testing
