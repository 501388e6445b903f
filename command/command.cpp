// The command interpreter: the built-in commands the pack needs (TYPE, CLS, ECHO, EXIT) and the
// programs it starts with EXEC, reporting what it cannot show or run in its own words.
#include "command/command.h"
#include "platform/run_state.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/pc.h"

namespace command {

namespace {

// What the interpreter keeps of its memory block; the rest is for the programs it starts.
constexpr uint16_t kParagraphs = 0x0400;
// DOS holds a command tail in 128 bytes: the length, at most 126 characters, the CR.
constexpr std::size_t kMaxTail = 126;

struct CommandState {
  bool leave = false;  // EXIT was given at the prompt
};

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_front(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim_back(std::string_view s) {
  while (!s.empty() && (blank(s.back()) || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

void say(std::string_view text) { pc::stdout_write(text); }

// Runs one program name with the rest of the line as its tail. The name ends where DOS ends it:
// at a blank, a switch character or a separator.
int run_program(std::string_view line) {
  std::size_t end = 0;
  while (end < line.size() && !blank(line[end]) && line[end] != '/' && line[end] != ',' && line[end] != ';' &&
         line[end] != '=')
    ++end;
  const std::string name(line.substr(0, end));
  const std::string_view arguments = line.substr(end);
  if (arguments.size() > kMaxTail) {
    say("Command line too long\n");
    return 1;
  }
  std::array<uint8_t, 128> tail{};
  tail[0] = static_cast<uint8_t>(arguments.size());
  std::memcpy(&tail[1], arguments.data(), arguments.size());
  tail[1 + arguments.size()] = '\r';

  const std::string base = upper(name.substr(name.find_last_of("\\:") + 1));
  std::string candidates[2];
  int count = 0;
  const auto dot = base.find('.');
  if (dot == std::string::npos) {
    candidates[count++] = name + ".COM";
    candidates[count++] = name + ".EXE";
  } else if (base.substr(dot) == ".COM" || base.substr(dot) == ".EXE") {
    candidates[count++] = name;
  }
  for (int i = 0; i < count; ++i) {
    if (pc::dos_exec(candidates[i], tail.data())) return pc::dos_child_status() & 0xFF;
    const uint16_t error = pc::dos_child_status();
    if (error == pc::kDosFileNotFound || error == pc::kDosPathNotFound) continue;
    if (error == 8)
      say("Program too big to fit in memory\n");
    else
      say("Cannot execute " + upper(candidates[i]) + "\n");
    return 1;
  }
  say("Bad command or file name\n");
  return 1;
}

}  // namespace

int type_file(std::string_view name) {
  if (name.empty()) {
    say("Required parameter missing\n");
    return 1;
  }
  const int handle = pc::dos_open(name, 0);
  if (handle < 0) {
    if (-handle == pc::kDosAccessDenied)
      say("Access denied - " + upper(name) + "\n");
    else
      say("File not found - " + upper(name) + "\n");
    return 1;
  }
  // Also when Ctrl+C ends the interpreter in the middle of the file.
  struct ShownFile {
    ShownFile() { pc::console_begin_shown_file(); }
    ~ShownFile() { pc::console_end_shown_file(); }
  } shown;
  std::array<uint8_t, 512> buffer;
  int status = 0;
  for (;;) {
    const int n = pc::dos_read(handle, buffer.data(), static_cast<int>(buffer.size()));
    if (n < 0) {
      say("Read fault - " + upper(name) + "\n");
      status = 1;
      break;
    }
    if (n == 0) break;
    // A Ctrl-Z ends the text: whatever follows (a SAUCE record) is not for the screen.
    const void* eof = std::memchr(buffer.data(), 0x1A, static_cast<std::size_t>(n));
    const int shown = eof ? static_cast<int>(static_cast<const uint8_t*>(eof) - buffer.data()) : n;
    if (shown > 0) pc::dos_write(1, buffer.data(), shown);
    if (eof) break;
  }
  pc::dos_close(handle);
  return status;
}

int run_command_line(std::string_view line) {
  line = trim_back(trim_front(line));
  if (line.empty()) return 0;
  std::size_t end = 0;
  while (end < line.size() && !blank(line[end]) && line[end] != '/' && line[end] != '.' && line[end] != '\\')
    ++end;
  // A name with an extension is a file to run, never one of the interpreter's own commands.
  if (end + 1 < line.size() && line[end] == '.' && !blank(line[end + 1])) return run_program(line);
  const std::string verb = upper(line.substr(0, end));
  const std::string_view rest = trim_front(line.substr(end));
  if (verb == "TYPE") {
    const auto cut = rest.find_first_of(" \t");
    if (cut != std::string_view::npos && !trim_front(rest.substr(cut)).empty()) {
      say("Too many parameters - " + std::string(trim_front(rest.substr(cut))) + "\n");
      return 1;
    }
    return type_file(rest.substr(0, cut));
  }
  if (verb == "CLS") {
    say("\x1B[2J");
    return 0;
  }
  if (verb == "ECHO") {
    say(std::string(rest) + "\n");
    return 0;
  }
  if (verb == "EXIT") {
    pc::run_state<CommandState>().leave = true;
    return 0;
  }
  return run_program(line);
}

}  // namespace command

int command_main(std::string_view command_tail) {
  using namespace command;
  CommandState& s = pc::run_state<CommandState>();

  pc::dos_resize_memory(kParagraphs);
  const uint8_t switch_char = pc::dos_switch_char();
  std::string_view tail = trim_front(command_tail);
  if (tail.size() >= 2 && static_cast<uint8_t>(tail[0]) == switch_char &&
      (tail[1] == 'c' || tail[1] == 'C')) {
    return run_command_line(tail.substr(2));
  }

  // No command given: the prompt, until EXIT or the end of input.
  while (!s.leave) {
    say("\nC:\\>");
    std::string line;
    int c;
    while ((c = pc::stdin_getc()) >= 0 && c != '\n') line += static_cast<char>(c);
    if (c < 0 && line.empty()) break;
    run_command_line(line);
  }
  return 0;
}
