// The DOS calls of pc.h: console, vectors, memory, EXEC and exit, files and searches.
#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace pc {

using vpc::current_machine;
namespace cost = vpc::cost;

// Goes to the machine's console directly and so ignores a redirected standard output.
void dos_putchar(uint8_t ch) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  m.console().write(ch);
}

uint8_t dos_read_key() { return current_machine().dos_read_key(); }
bool dos_key_waiting() { return current_machine().dos_key_waiting(); }

Vector dos_get_vector(uint8_t number) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  return m.vector(number);
}
// Neither overload charges a step here, while dos_get_vector does.
void dos_set_vector(uint8_t number, Vector vector) { current_machine().set_vector(number, vector); }
void dos_set_vector(uint8_t number, InterruptHandler handler, void* context) {
  current_machine().set_vector(number, Vector{handler, context});
}

uint8_t dos_switch_char() {
  current_machine().step(cost::kDosCall);
  return '/';
}

bool dos_resize_memory(uint16_t paragraphs) { return current_machine().resize_memory(paragraphs); }
bool dos_allocate(uint16_t paragraphs, uint16_t* segment) {
  return current_machine().allocate(paragraphs, segment);
}
void dos_free(uint16_t segment) { current_machine().free_memory(segment); }

// Converts the time of day to timer ticks and stores them in the BIOS data area. An invalid time
// leaves the clock as it was.
void dos_set_time(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t hundredths) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  if (hours > 23 || minutes > 59 || seconds > 59 || hundredths > 99) return;
  const uint64_t hundredths_of_day = ((hours * 60ull + minutes) * 60ull + seconds) * 100ull + hundredths;
  // One o'clock is 360,000 hundredths and gives 65,543 ticks, or 10007h. The product needs 64
  // bits, but the tick count of a whole day fits easily in 32.
  const uint32_t ticks = static_cast<uint32_t>(hundredths_of_day * 1193182ull / 6553600ull);
  m.set_bda_dword(bda::kTickCount, ticks);
}

void dos_exit(uint8_t status) { current_machine().exit_program(status); }

std::string dos_environment(std::string_view name) {
  auto& env = current_machine().environment();
  std::string upper(name);
  // toupper is defined for unsigned char values, so the cast keeps characters above 7Fh from
  // reaching it as negative numbers.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto it = env.find(upper);
  return it == env.end() ? std::string() : it->second;
}

bool dos_exec(std::string_view path, const uint8_t* command_tail) {
  return current_machine().exec(path, command_tail);
}
uint16_t dos_child_status() { return current_machine().child_status(); }
std::string dos_exec_failure() { return current_machine().exec_failure(); }
std::string dos_name_of_host_file(std::string_view typed) {
  return current_machine().fs().alias_of_host_name(typed);
}

// The file is staged and takes its final name when it is closed, so a handle of 0 or more does not
// yet mean the file is in its folder.
int dos_create(std::string_view name) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  // The owner is stored with the handle, which lets DosFs::close_all find the files that belong to
  // one program.
  const int h = m.fs().create(name, m.handle_owner());
  // Failures are traced as well, with ok false; a negative h is an error code.
  m.trace({m.now(), "create", {{"name", std::string(name)}, {"ok", h >= 0}}});
  return h;
}

// The result is a handle or a negative DOS error code. Opening a file that is still being created
// yields a duplicate of its descriptor.
int dos_open(std::string_view name, uint8_t mode) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  return m.fs().open(name, mode, m.handle_owner());
}

bool dos_close(int handle) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  // DosFs numbers its files from 5, so 0 to 4 can never be one of them. They stay open, and
  // closing them reports success.
  if (handle >= 0 && handle <= 4) return true;
  // For a created file this is the moment it is put in place, so false can mean that the new
  // contents were lost.
  return m.fs().close(handle);
}

// Handle 0 reads standard input. Handles 1 to 4 return 0 bytes, which a caller sees as end of
// file, and a handle that is not open gets a negative error code.
int dos_read(int handle, void* buffer, int count) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  if (handle == 0) return m.read_stdin(static_cast<uint8_t*>(buffer), count);
  if (handle >= 1 && handle <= 4) return 0;
  return m.fs().read(handle, buffer, count);
}

int dos_write(int handle, const void* data, int count) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  // Refused ahead of the handle tests, so a negative count fails the same way on the console, a
  // device or a file.
  if (count < 0) return -kDosAccessDenied;
  if (handle == 1 || handle == 2) {
    m.check_ctrl_c();
    const auto* p = static_cast<const uint8_t*>(data);
    // A redirected output takes the whole buffer in one call and skips the console loop with its
    // charge per character.
    if (handle == 1 && m.standard_handle(1) != kStandardConsole) return m.write_stdout(p, count);
    for (int i = 0; i < count; ++i) {
      m.step(cost::kConsoleChar);
      m.console().write(p[i]);
    }
    return count;
  }
  // Handles 1 and 2 have returned above; these devices discard the data and claim full success.
  if (handle == 0 || handle == 3 || handle == 4) return count;
  return m.fs().write(handle, data, count);
}

long dos_seek(int handle, long offset, uint8_t whence) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  // Must precede the range test below, which would otherwise answer 0 for a redirected handle
  // without moving its file.
  if ((handle == 0 || handle == 1) && m.standard_handle(handle) >= 0)
    return m.fs().seek(m.standard_handle(handle), offset, whence);
  // A device has no position, so 0 is returned whatever the offset.
  if (handle >= 0 && handle <= 4) return 0;
  return m.fs().seek(handle, offset, whence);
}

// A standard handle redirected to a file counts as a file, which lets a program tell whether it
// talks to the console.
bool dos_is_device(int handle) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  if ((handle == 0 || handle == 1) && m.standard_handle(handle) >= 0) return false;
  return handle >= 0 && handle <= 4;
}

int dos_redirect(int standard, int target) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  if (standard != 0 && standard != 1) return kStandardConsole;
  // Negative targets pass through unchecked, since they name no file; one that is no longer open
  // is replaced by the console.
  if (target >= 0 && !m.fs().is_open(target)) target = kStandardConsole;
  return m.redirect_standard(standard, target);
}

void dos_set_dta(FindRecord* record) { current_machine().set_dta(record); }

bool dos_find_first(std::string_view pattern, uint16_t attributes) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  FindRecord* r = m.dta();
  // The pointer is tested first, so a search without a DTA returns false and never touches the
  // file system. dos_find_next keeps the same order.
  return r && m.fs().find_first(r, pattern, attributes);
}

bool dos_find_next() {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  FindRecord* r = m.dta();
  return r && m.fs().find_next(r);
}
}  // namespace pc
