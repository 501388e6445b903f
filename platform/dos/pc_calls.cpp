// The DOS calls of pc.h as the built-in programs make them: console, vectors, memory, EXEC and
// exit, files and searches, on the same DOS the programs on the processor reach by INT 21h.
// Built-in programs hold system handles; the guests' job handles lead to the same ones.
#include <algorithm>
#include <cstring>

#include "platform/dos/dos.h"

namespace pc {

using vpc::dos::current_dos;
namespace cost = vpc::cost;

// Writes straight to the host's console, so a redirected standard output does not receive this
// character. dos_write on handle 1 does follow the redirection.
void dos_putchar(uint8_t ch) {
  auto& host = current_dos().host();
  host.step(cost::kDosCall);
  host.console_write(ch);
}

// Unlike most calls here, these two add no kDosCall step of their own before handing over to the
// host.
uint8_t dos_read_key() { return current_dos().host().read_key(); }
bool dos_key_waiting() { return current_dos().host().key_waiting(); }

Vector dos_get_vector(uint8_t number) {
  auto& host = current_dos().host();
  host.step(cost::kDosCall);
  return host.vector(number);
}
void dos_set_vector(uint8_t number, Vector vector) { current_dos().host().set_vector(number, vector); }
// Packs the handler and its context into one Vector, the same form the other overload takes and
// dos_get_vector returns.
void dos_set_vector(uint8_t number, InterruptHandler handler, void* context) {
  current_dos().host().set_vector(number, Vector{handler, context});
}

uint8_t dos_switch_char() {
  current_dos().host().step(cost::kDosCall);
  return '/';
}

bool dos_resize_memory(uint16_t paragraphs) { return current_dos().resize_memory(paragraphs); }
// The bool tells whether the allocation succeeded; the segment travels through the pointer.
bool dos_allocate(uint16_t paragraphs, uint16_t* segment) {
  return current_dos().allocate(paragraphs, segment);
}
void dos_free(uint16_t segment) { current_dos().free_memory(segment); }

// Sets the clock by rewriting the BIOS tick count in guest memory. A time out of range is dropped
// without a report, though the call's step has been charged by then.
void dos_set_time(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t hundredths) {
  auto& host = current_dos().host();
  host.step(cost::kDosCall);
  if (hours > 23 || minutes > 59 || seconds > 59 || hundredths > 99) return;
  // The ull factors keep the arithmetic in 64 bits; the product on the next line would overflow
  // 32. Noon gives 4,320,000 hundredths.
  const uint64_t hundredths_of_day = ((hours * 60ull + minutes) * 60ull + seconds) * 100ull + hundredths;
  // The timer ticks 1193182 / 65536 times a second, and the divisor is 65536 * 100 because the
  // input is in hundredths. Noon becomes 786,521 ticks, or C0059h; the fraction is cut off.
  const uint32_t ticks = static_cast<uint32_t>(hundredths_of_day * 1193182ull / 6553600ull);
  uint8_t* count = host.memory() + 0x400 + bda::kTickCount;
  // Stored low byte first, as an x86 guest reads it: noon is 59 00 0C 00.
  for (int i = 0; i < 4; ++i) count[i] = static_cast<uint8_t>(ticks >> (8 * i));
}

void dos_exit(uint8_t status) { current_dos().exit_program(status); }

// The name is looked up in upper case, so the map's keys must be upper case to be found. A
// variable that is missing and one that is empty both give an empty string.
std::string dos_environment(std::string_view name) {
  auto& env = current_dos().environment();
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto it = env.find(upper);
  return it == env.end() ? std::string() : it->second;
}

bool dos_exec(std::string_view path, const uint8_t* command_tail) {
  return current_dos().exec(path, command_tail);
}
uint16_t dos_child_status() { return current_dos().child_status(); }
std::string dos_exec_failure() { return current_dos().exec_failure(); }
std::string dos_name_of_host_file(std::string_view typed) {
  return current_dos().fs().alias_of_host_name(typed);
}

int dos_create(std::string_view name) {
  auto& d = current_dos();
  d.host().step(cost::kDosCall);
  return d.create_file(name);
}

int dos_open(std::string_view name, uint8_t mode) {
  auto& d = current_dos();
  d.host().step(cost::kDosCall);
  return d.open_file(name, mode, false);
}

// Device handles have no entry in the file table, so closing one succeeds and changes nothing.
bool dos_close(int handle) {
  auto& d = current_dos();
  d.host().step(cost::kDosCall);
  if (vpc::dos::Dos::is_device_handle(handle)) return true;
  return d.fs().close(handle);
}

int dos_read(int handle, void* buffer, int count) {
  auto& d = current_dos();
  d.host().step(cost::kDosCall);
  return d.read_handle(handle, static_cast<uint8_t*>(buffer), count);
}

// Handles 1 and 2 are taken first, then the other devices, then files. A file write may return
// less than count when the disk is nearly full, and a count of 0 sets the file's length to its
// position.
int dos_write(int handle, const void* data, int count) {
  auto& d = current_dos();
  auto& host = d.host();
  host.step(cost::kDosCall);
  if (count < 0) return -kDosAccessDenied;
  if (handle == 1 || handle == 2) {
    host.check_ctrl_c();
    const auto* p = static_cast<const uint8_t*>(data);
    // Only handle 1 follows a redirection; handle 2 stays on the console.
    if (handle == 1 && d.standard_handle(1) != kStandardConsole) return d.write_stdout(p, count);
    for (int i = 0; i < count; ++i) {
      // Console output is charged by the character on top of the call: five bytes cost one
      // kDosCall and five kConsoleChar.
      host.step(cost::kConsoleChar);
      host.console_write(p[i]);
    }
    return count;
  }
  // The remaining devices swallow the data and report all of it written.
  if (vpc::dos::Dos::is_device_handle(handle)) return count;
  return d.fs().write(handle, data, count);
}

long dos_seek(int handle, long offset, uint8_t whence) {
  auto& d = current_dos();
  d.host().step(cost::kDosCall);
  // A standard handle of 0 or more is a file behind standard input or output. This must be asked
  // before the device test, or a redirected handle would be answered as a device.
  if ((handle == 0 || handle == 1) && d.standard_handle(handle) >= 0)
    return d.fs().seek(d.standard_handle(handle), offset, whence);
  if (vpc::dos::Dos::is_device_handle(handle)) return 0;
  return d.fs().seek(handle, offset, whence);
}

bool dos_is_device(int handle) {
  auto& d = current_dos();
  d.host().step(cost::kDosCall);
  if ((handle == 0 || handle == 1) && d.standard_handle(handle) >= 0) return false;
  return vpc::dos::Dos::is_device_handle(handle);
}

// Accepts just 0 and 1 as standard. A target that is not open falls back to the console, so later
// calls do not meet a dead handle.
int dos_redirect(int standard, int target) {
  auto& d = current_dos();
  d.host().step(cost::kDosCall);
  if (standard != 0 && standard != 1) return kStandardConsole;
  if (target >= 0 && !d.fs().is_open(target)) target = kStandardConsole;
  return d.redirect_standard(standard, target);
}

void dos_set_dta(FindRecord* record) { current_dos().set_dta(record); }

bool dos_find_first(std::string_view pattern, uint16_t attributes) {
  auto& d = current_dos();
  d.host().step(cost::kDosCall);
  FindRecord* r = d.dta();
  // Without a DTA there is nowhere to put the result, so the search fails before reaching the file
  // system. find_first answers 0 for a match, while find_next below answers true.
  return r && d.fs().find_first(r, pattern, attributes) == 0;
}

bool dos_find_next() {
  auto& d = current_dos();
  d.host().step(cost::kDosCall);
  FindRecord* r = d.dta();
  return r && d.fs().find_next(r);
}

namespace {

// Takes the DosFs method as a member pointer, so the three folder calls share one charge and pass
// its result code on unchanged.
int folder_call(int (vpc::DosFs::*call)(std::string_view), std::string_view path) {
  auto& d = current_dos();
  d.host().step(cost::kDosCall);
  return (d.fs().*call)(path);
}

}  // namespace

int dos_make_dir(std::string_view path) { return folder_call(&vpc::DosFs::make_dir, path); }
int dos_remove_dir(std::string_view path) { return folder_call(&vpc::DosFs::remove_dir, path); }
int dos_change_dir(std::string_view path) { return folder_call(&vpc::DosFs::change_dir, path); }
std::string dos_current_dir() {
  auto& d = current_dos();
  d.host().step(cost::kDosCall);
  return d.fs().current_dir();
}

// The C runtime's text streams over standard input and output: a line end goes out as CR LF.
void stdout_write(std::string_view text) {
  auto& dos = current_dos();
  dos.host().step(cost::kDosCall);
  for (unsigned char c : text) {
    // The CR goes out as a character of its own before the LF, and is charged as one: "a\n" costs
    // three kConsoleChar. Text that already holds CR LF comes out as CR CR LF.
    if (c == '\n') {
      dos.host().step(cost::kConsoleChar);
      const uint8_t cr = '\r';
      dos.write_stdout(&cr, 1);
    }
    dos.host().step(cost::kConsoleChar);
    dos.write_stdout(&c, 1);
  }
}

void stdout_putc(char ch) { stdout_write(std::string_view(&ch, 1)); }

int stdin_getc() { return current_dos().stdin_getc(); }

}  // namespace pc
