// Handles as DOS keeps them: each DOS program's job file table over the system's open files,
// and standard input and output where the interpreter's < and > sent them.
#include "platform/dos/dos.h"

namespace vpc::dos {

// Gives the system handle in the running program's slot, negative when the slot is free; with no
// program running or a number past the table the answer is -1 too.
int Dos::job_handle(uint16_t handle) const {
  if (processes_.empty() || handle >= kJobHandles) return -1;
  return processes_.back().handles[handle];
}

// Takes the lowest free slot, as DOS programs expect: with 0-4 and 6 in use, the new handle is 5.
// Files are counted in handle_refs_, one reference a slot; devices are not counted.
int Dos::open_job_handle(int system_handle) {
  if (processes_.empty()) return -4;
  auto& table = processes_.back().handles;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i] < 0) {
      table[i] = system_handle;
      if (!is_device_handle(system_handle)) ++handle_refs_[system_handle];
      return static_cast<int>(i);
    }
  }
  // With the table full, a file no slot refers to would stay open with nobody to close it; one
  // that another slot shares is left alone.
  if (!is_device_handle(system_handle) && handle_refs_[system_handle] == 0) fs_.close(system_handle);
  return -4;
}

// Overwrites the slot without dropping the reference its old entry held, so an open slot has to go
// through close_job_handle first.
void Dos::set_job_handle(uint16_t handle, int system_handle) {
  if (processes_.empty() || handle >= kJobHandles) return;
  processes_.back().handles[handle] = system_handle;
  if (!is_device_handle(system_handle)) ++handle_refs_[system_handle];
}

bool Dos::close_job_handle(uint16_t handle) {
  if (processes_.empty() || handle >= kJobHandles) return false;
  int& h = processes_.back().handles[handle];
  if (h < 0) return false;
  // Two slots on one file make a count of 2: the first close leaves 1 and the file open, the
  // second reaches 0 and closes it.
  if (!is_device_handle(h) && --handle_refs_[h] <= 0) {
    handle_refs_.erase(h);
    fs_.close(h);
  }
  // h refers to the slot itself, so it is cleared only after the file it names has been closed.
  h = -1;
  return true;
}

// Searches from the running program outwards, so a child without a redirection of its own inherits
// its parent's.
int Dos::standard_handle(int which) const {
  for (auto p = processes_.rbegin(); p != processes_.rend(); ++p)
    if (p->standard[which]) return *p->standard[which];
  return pc::kStandardConsole;
}

// Returns the handle in effect before, possibly an inherited one, so the caller can put it back.
int Dos::redirect_standard(int which, int target) {
  const int before = standard_handle(which);
  if (!processes_.empty()) processes_.back().standard[which] = target;
  return before;
}

int Dos::write_stdout(const uint8_t* data, int count) {
  const int to = standard_handle(1);
  if (to == pc::kStandardNul) return count;
  // Zero and up is an open file; other negative values mean the console.
  if (to >= 0) return fs_.write(to, data, count);
  for (int i = 0; i < count; ++i) host_.console_write(data[i]);
  return count;
}

int Dos::read_stdin(uint8_t* buffer, int count) {
  const int from = standard_handle(0);
  if (from == pc::kStandardNul) return 0;
  if (from >= 0) return fs_.read(from, buffer, count);
  return host_.read_console_line(buffer, count);
}

// Needs a running program, since the end-of-input mark is kept in its entry.
int Dos::stdin_getc() {
  Process& p = processes_.back();
  for (;;) {
    if (p.stdin_eof) return -1;
    uint8_t c = 0;
    host_.step(cost::kDosCall);
    if (read_stdin(&c, 1) != 1) return -1;
    if (c == 0x1A) {  // Ctrl+Z ends text-mode input for good
      p.stdin_eof = true;
      return -1;
    }
    // Dropping CR turns a CR LF pair into a single '\n'.
    if (c == '\r') continue;
    return c;
  }
}

}  // namespace vpc::dos

namespace vpc::dos {

int Dos::create_file(std::string_view name) {
  const int h = fs_.create(name, handle_owner());
  host_.trace({host_.now(), "create", {{"name", std::string(name)}, {"ok", h >= 0}}});
  return h;
}

int Dos::open_file(std::string_view name, uint8_t mode, bool devices) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!devices || !DosFs::is_device_name(upper)) return fs_.open(name, mode, handle_owner());
  // An extension does not hide a device: "nul.txt" gives the base "NUL".
  const std::string_view base = std::string_view(upper).substr(0, upper.find('.'));
  if (base == "NUL" || base == "CLOCK$") return kNulDevice;
  if (base == "PRN" || base.substr(0, 3) == "LPT") return 4;
  if (base == "AUX" || base.substr(0, 3) == "COM") return 3;
  return 1;  // CON
}

int Dos::read_handle(int system_handle, uint8_t* buffer, int count) {
  // Handle 0 goes through read_stdin so that a redirection applies to it.
  if (system_handle == 0) return read_stdin(buffer, count);
  if (is_device_handle(system_handle)) return 0;  // the null device is always at its end
  return fs_.read(system_handle, buffer, count);
}

}  // namespace vpc::dos
