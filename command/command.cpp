// The command interpreter: the built-in commands the pack needs (TYPE, CLS, ECHO, REM, EXIT, and
// CD, MD and RD for the folders inside the pack) and the programs it starts with EXEC, reporting
// what it cannot show or run in its own words.
#include "command/command.h"

#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/run_state.h"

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

// What the interpreter has to say about a line it cannot carry out goes to the screen, also while
// the line's output goes to a file.
void complain(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  pc::dos_write(2, out.data(), static_cast<int>(out.size()));
}

// The < and > of a command line, taken out of it as DOS does wherever they stand.
struct Redirection {
  std::string command;  // the line without them
  std::string input, output;
  bool append = false;   // >> adds to the file instead of replacing it
  bool missing = false;  // a < or > with no file name after it
};

Redirection split_redirection(std::string_view line) {
  Redirection r;
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (c != '<' && c != '>') {
      r.command += c;
      ++i;
      continue;
    }
    const bool input = c == '<';
    ++i;
    bool append = false;
    if (!input && i < line.size() && line[i] == '>') {
      append = true;
      ++i;
    }
    while (i < line.size() && blank(line[i])) ++i;
    std::string name;
    while (i < line.size() && !blank(line[i]) && line[i] != '<' && line[i] != '>' && line[i] != '|')
      name += line[i++];
    if (name.empty()) r.missing = true;
    if (input) {
      r.input = name;
    } else {
      r.output = name;
      r.append = append;
    }
    // The blank before a redirection is not part of the command tail.
    while (!r.command.empty() && blank(r.command.back())) r.command.pop_back();
    while (i < line.size() && blank(line[i])) ++i;
    if (i < line.size() && !r.command.empty() && line[i] != '<' && line[i] != '>') r.command += ' ';
  }
  return r;
}

bool names_device(std::string_view name, std::string_view device) {
  std::string base = upper(name);
  if (base.size() >= 2 && base[1] == ':') base.erase(0, 2);
  if (base.ends_with(':')) base.pop_back();
  return base.substr(0, base.find('.')) == device;
}

// DOS's words for an EXEC that failed, or the machine's where DOS has none.
std::string cannot_start(const std::string& name, uint16_t error) {
  const std::string reason = pc::dos_exec_failure();
  if (!reason.empty()) return "Cannot execute " + upper(name) + ": " + reason;
  switch (error) {
    case pc::kDosAccessDenied: return "Access denied";
    case 8: return "Program too big to fit in memory";
    case 11: return "Error in EXE file";
    default: return "Cannot execute " + upper(name);
  }
}

// A name DOS never had (typed as the host shows it) is no file here; the message tells the name
// DOS gave the file instead.
std::string host_name_hint(std::string_view typed) {
  const std::string alias = pc::dos_name_of_host_file(typed);
  return alias.empty() ? std::string() : " (its DOS name is " + alias + ")";
}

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
    complain("Command line too long\n");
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
  // The current directory first, then each folder of PATH, for a name given without a path.
  std::vector<std::string> folders{""};
  if (name.find_first_of("\\:") == std::string::npos) {
    const std::string path = pc::dos_environment("PATH");
    for (std::size_t at = 0; at < path.size();) {
      std::size_t end = path.find(';', at);
      if (end == std::string::npos) end = path.size();
      std::string folder = path.substr(at, end - at);
      if (!folder.empty() && folder.back() != '\\') folder += '\\';
      // The current directory was tried already.
      const std::string cwd = "C:\\" + pc::dos_current_dir();
      if (!folder.empty() && upper(folder) != upper(cwd.back() == '\\' ? cwd : cwd + "\\"))
        folders.push_back(folder);
      at = end + 1;
    }
  }
  for (const std::string& folder : folders) {
    for (int i = 0; i < count; ++i) {
      if (pc::dos_exec(folder + candidates[i], tail.data())) return pc::dos_child_status() & 0xFF;
      const uint16_t error = pc::dos_child_status();
      if (error == pc::kDosFileNotFound || error == pc::kDosPathNotFound) continue;
      complain(cannot_start(candidates[i], error) + "\n");
      return 1;
    }
  }
  complain("Bad command or file name" + host_name_hint(name) + "\n");
  return 1;
}

// C:\ and the current directory, as the prompt and CD show it.
std::string where() { return "C:\\" + pc::dos_current_dir(); }

// CD, MD and RD with DOS's words for each failure.
int folder_command(const std::string& verb, std::string_view rest) {
  const auto cut = rest.find_first_of(" \t");
  const std::string_view path = rest.substr(0, cut);
  if (cut != std::string_view::npos && !trim_front(rest.substr(cut)).empty()) {
    complain("Too many parameters - " + std::string(trim_front(rest.substr(cut))) + "\n");
    return 1;
  }
  const bool cd = verb == "CD" || verb == "CHDIR";
  if (cd && (path.empty() || upper(path) == "C:")) {
    say(where() + "\n");
    return 0;
  }
  if (path.empty()) {
    complain("Required parameter missing\n");
    return 1;
  }
  if (path.size() >= 2 && path[1] == ':' && upper(path.substr(0, 1)) != "C") {
    complain("Invalid drive specification\n");
    return 1;
  }
  if (cd) {
    if (pc::dos_change_dir(path) == 0) return 0;
    complain("Invalid directory\n");
  } else if (verb == "MD" || verb == "MKDIR") {
    if (pc::dos_make_dir(path) == 0) return 0;
    complain("Unable to create directory\n");
  } else {
    if (pc::dos_remove_dir(path) == 0) return 0;
    complain("Invalid path, not directory, or directory not empty\n");
  }
  return 1;
}

bool is_folder_command(const std::string& verb) {
  return verb == "CD" || verb == "CHDIR" || verb == "MD" || verb == "MKDIR" || verb == "RD" ||
         verb == "RMDIR";
}

}  // namespace

int type_file(std::string_view name) {
  if (name.empty()) {
    complain("Required parameter missing\n");
    return 1;
  }
  const int handle = pc::dos_open(name, 0);
  if (handle < 0) {
    if (-handle == pc::kDosAccessDenied)
      complain("Access denied - " + upper(name) + "\n");
    else
      complain("File not found - " + upper(name) + host_name_hint(name) + "\n");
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
      complain("Read fault - " + upper(name) + "\n");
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

namespace {

int run_plain_line(std::string_view line) {
  line = trim_back(trim_front(line));
  if (line.empty()) return 0;
  std::size_t end = 0;
  while (end < line.size() && !blank(line[end]) && line[end] != '/' && line[end] != '.' && line[end] != '\\')
    ++end;
  const std::string verb = upper(line.substr(0, end));
  const std::string_view rest = trim_front(line.substr(end));
  // CD.. and CD\ are CD with their path, as DOS takes them.
  if (is_folder_command(verb)) return folder_command(verb, rest);
  // A name with an extension is a file to run, never one of the interpreter's own commands.
  if (end + 1 < line.size() && line[end] == '.' && !blank(line[end + 1])) return run_program(line);
  if (verb == "TYPE") {
    const auto cut = rest.find_first_of(" \t");
    if (cut != std::string_view::npos && !trim_front(rest.substr(cut)).empty()) {
      complain("Too many parameters - " + std::string(trim_front(rest.substr(cut))) + "\n");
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
  if (verb == "REM") return 0;  // a remark: nothing to do
  if (verb == "EXIT") {
    pc::run_state<CommandState>().leave = true;
    return 0;
  }
  return run_program(line);
}

// Opens the files of a line's < and >; -1 and a message when one cannot be opened.
int open_input(const std::string& name) {
  if (names_device(name, "NUL")) return pc::kStandardNul;
  if (names_device(name, "CON")) return pc::kStandardConsole;
  const int handle = pc::dos_open(name, 0);
  if (handle < 0) {
    complain("File not found\n");
    return -100;
  }
  return handle;
}

int open_output(const std::string& name, bool append) {
  if (names_device(name, "NUL")) return pc::kStandardNul;
  if (names_device(name, "CON")) return pc::kStandardConsole;
  int handle = -pc::kDosFileNotFound;
  if (append) {
    handle = pc::dos_open(name, 1);
    if (handle >= 0 && pc::dos_seek(handle, 0, 2) < 0) {
      pc::dos_close(handle);
      handle = -pc::kDosAccessDenied;
    }
  }
  if (handle == -pc::kDosFileNotFound) handle = pc::dos_create(name);
  if (handle < 0) {
    complain(-handle == pc::kDosAccessDenied ? "Access denied\n" : "File creation error\n");
    return -100;
  }
  return handle;
}

}  // namespace

int run_command_line(std::string_view line) {
  const Redirection r = split_redirection(line);
  if (r.input.empty() && r.output.empty() && !r.missing) return run_plain_line(line);
  if (r.missing) {
    complain("Syntax error\n");
    return 1;
  }
  constexpr int kFailed = -100;
  int input = pc::kStandardConsole, output = pc::kStandardConsole;
  if (!r.input.empty() && (input = open_input(r.input)) == kFailed) return 1;
  if (!r.output.empty() && (output = open_output(r.output, r.append)) == kFailed) {
    if (input >= 0) pc::dos_close(input);
    return 1;
  }
  // The program and what it starts read and write the files on handles 0 and 1; then the
  // interpreter takes its own back. When the interpreter itself is ended meanwhile (Ctrl+C, the
  // machine stopped) DOS's clean-up at its end closes the files and its redirection goes with it.
  struct Redirected {
    bool in, out;
    int input, output;
    int old_input = pc::kStandardConsole, old_output = pc::kStandardConsole;
    Redirected(bool in_given, int in_to, bool out_given, int out_to)
        : in(in_given), out(out_given), input(in_to), output(out_to) {
      if (in) old_input = pc::dos_redirect(0, input);
      if (out) old_output = pc::dos_redirect(1, output);
    }
    ~Redirected() {
      if (std::uncaught_exceptions() > 0) return;
      if (in) pc::dos_redirect(0, old_input);
      if (out) pc::dos_redirect(1, old_output);
      if (input >= 0) pc::dos_close(input);
      if (output >= 0) pc::dos_close(output);
    }
  } redirected(!r.input.empty(), input, !r.output.empty(), output);
  return run_plain_line(r.command);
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
    say("\n" + where() + ">");
    std::string line;
    int c;
    while ((c = pc::stdin_getc()) >= 0 && c != '\n') line += static_cast<char>(c);
    if (c < 0 && line.empty()) break;
    run_command_line(line);
  }
  return 0;
}
