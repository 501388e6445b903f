// The calls of pc.h, each served by the machine the program runs on.
#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace pc {

using vpc::current_machine;
namespace cost = vpc::cost;

void outb(uint16_t port, uint8_t value) { current_machine().out(port, value); }
uint8_t inb(uint16_t port) { return current_machine().in(port); }
uint8_t poll_port(uint16_t port, uint8_t mask, uint8_t want) { return current_machine().poll_port(port, mask, want); }

uint8_t* text_memory() { return current_machine().vga().text.data(); }
uint8_t* graphics_window() { return current_machine().vga().graphics_window(); }
// Time is charged per piece, so the clock moves on between pieces: 700 bytes go as 320, 320 and
// 60. Zero bytes copy nothing and take no time. The pieces go through memcpy, so source and
// destination must not overlap.
void video_copy(uint8_t* destination, const uint8_t* source, std::size_t bytes) {
  auto& m = current_machine();
  // A scan line's worth at a time, so that interrupts and frames fall where they would.
  constexpr std::size_t kChunk = 320;
  for (std::size_t done = 0; done < bytes; done += kChunk) {
    const std::size_t n = std::min(kChunk, bytes - done);
    std::memcpy(destination + done, source + done, n);
    m.step(0);
    // The clock is read only after the step above, so the cost of the piece is added to whatever
    // time that step left.
    m.advance_to(m.now() + static_cast<vpc::Nanos>(n) * cost::kVideoByte);
  }
}

uint8_t* bios_data() { return current_machine().bda(); }
uint16_t bios_data_word(uint16_t offset) { return current_machine().bda_word(offset); }

void cli() { current_machine().cli(); }
void sti() { current_machine().sti(); }
void call_vector(const Vector& vector) { current_machine().call_vector(vector); }

// ---- BIOS video ----

void bios_set_mode(uint8_t mode) { current_machine().set_mode(mode); }

uint8_t bios_video_mode(uint8_t* columns) {
  auto& m = current_machine();
  m.step(cost::kBiosCall);
  // The caller may pass null when it wants only the mode. Both answers come from the BIOS data
  // area, not from the VGA's registers.
  if (columns) *columns = m.bda()[0x4A];
  return m.bda()[0x49];
}

void bios_set_cursor_shape(uint8_t start, uint8_t end) {
  auto& m = current_machine();
  m.step(cost::kBiosCall);
  // The data area keeps the shape as it was given, before any scaling, so that bios_cursor hands
  // back the same numbers the program set.
  m.bda()[0x61] = start;
  m.bda()[0x60] = end;
  // Cursor emulation: a CGA-style shape (lines 0-7) is scaled to the 16-line cell, so the
  // usual 06h-07h underline becomes lines 13-14.
  uint8_t s = start & 0x1F, e = end & 0x1F;
  // The OR is at most 7 only when both lines are, so a shape with either line at 8 or beyond is
  // taken as meant for the tall cell. With cells of 8 lines or fewer nothing is scaled.
  if ((s | e) <= 7 && m.vga().cell_height() > 8) {
    s = static_cast<uint8_t>(s >= 4 ? s * 2 + 1 : s * 2);
    e = static_cast<uint8_t>(e * 2);
  }
  // Bit 5 hides the cursor. It was masked out of s, so it is taken from the argument again;
  // without it a program could not turn the cursor off.
  m.vga().crtc[0x0A] = static_cast<uint8_t>((s & 0x1F) | (start & 0x20));
  m.vga().crtc[0x0B] = static_cast<uint8_t>(e & 0x1F);
}

CursorInfo bios_cursor() {
  auto& m = current_machine();
  m.step(cost::kBiosCall);
  return {static_cast<uint8_t>(m.cursor_row()), static_cast<uint8_t>(m.cursor_column()), m.bda()[0x61], m.bda()[0x60]};
}

void bios_set_cursor(uint8_t row, uint8_t column) {
  auto& m = current_machine();
  m.step(cost::kBiosCall);
  m.set_cursor(row, column);
}

void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  auto& m = current_machine();
  m.step(cost::kBiosCall);
  m.scroll_up(lines, attribute, top, left, bottom, right);
}

uint16_t bios_read_cell() {
  auto& m = current_machine();
  m.step(cost::kBiosCall);
  // A row is 80 cells of two bytes, the character first and its attribute after it: row 2, column
  // 5 is at 2 * 160 + 10 = 330.
  const std::size_t at = static_cast<std::size_t>(m.cursor_row() * 160 + m.cursor_column() * 2);
  return static_cast<uint16_t>(m.vga().text[at + 1] << 8 | m.vga().text[at]);
}

void bios_teletype(uint8_t ch) {
  auto& m = current_machine();
  m.step(cost::kBiosCall);
  if (ch == 7) {
    m.beep();
    return;
  }
  // The teletype writes through the same cursor rules as the console, keeping cell attributes.
  const int row = m.cursor_row(), column = m.cursor_column();
  switch (ch) {
    // Backspace only moves the cursor: the cell keeps its character, and at column 0 nothing
    // happens.
    case 8: if (column > 0) m.set_cursor(row, column - 1); return;
    case 13: m.set_cursor(row, 0); return;
    case 10:
      // On the last row the text moves up instead of the cursor down, so the column is kept either
      // way.
      if (row + 1 >= m.text_rows()) m.scroll_up(1, 0x07, 0, 0, m.text_rows() - 1, 79);
      else m.set_cursor(row + 1, column);
      return;
    default: break;
  }
  const std::size_t at = static_cast<std::size_t>(row * 160 + column * 2);
  m.put_cell(row, column, ch, m.vga().text[at + 1]);
  // The wrap comes as soon as column 79 is written, not with the next character, so filling the
  // last row scrolls the screen at once.
  if (column + 1 < 80) {
    m.set_cursor(row, column + 1);
  } else if (row + 1 >= m.text_rows()) {
    m.scroll_up(1, 0x07, 0, 0, m.text_rows() - 1, 79);
    m.set_cursor(row, 0);
  } else {
    m.set_cursor(row + 1, 0);
  }
}

const uint8_t* bios_font(uint8_t which) {
  current_machine().step(cost::kBiosCall);
  switch (which) {
    case 2: return vpc::rom_font_8x14();
    case 3: return vpc::rom_font_8x8();
    case 6: return vpc::rom_font_8x16();
    // An unlisted number is not refused but gets the 8x16 font.
    default: return vpc::rom_font_8x16();
  }
}

// ---- BIOS keyboard and tick ----

bool bios_key_waiting(uint16_t* key) { return current_machine().key_waiting(key); }
uint16_t bios_read_key() { return current_machine().read_key().word(); }
uint32_t bios_tick_count() { return current_machine().tick_count_polled(); }

// ---- DOS ----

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
void dos_set_vector(uint8_t number, Vector vector) { current_machine().set_vector(number, vector); }
void dos_set_vector(uint8_t number, InterruptHandler handler, void* context) {
  current_machine().set_vector(number, Vector{handler, context});
}

uint8_t dos_switch_char() {
  current_machine().step(cost::kDosCall);
  return '/';
}

bool dos_resize_memory(uint16_t paragraphs) { return current_machine().resize_memory(paragraphs); }
bool dos_allocate(uint16_t paragraphs, uint16_t* segment) { return current_machine().allocate(paragraphs, segment); }
void dos_free(uint16_t segment) { current_machine().free_memory(segment); }

void dos_set_time(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t hundredths) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  // A time out of range leaves the tick count as it was, and the caller is not told.
  if (hours > 23 || minutes > 59 || seconds > 59 || hundredths > 99) return;
  const uint64_t hundredths_of_day = ((hours * 60ull + minutes) * 60ull + seconds) * 100ull + hundredths;
  // The tick rate is 1193182 / 65536 a second, and the further factor of 100 is for hundredths.
  // Noon is 4320000 hundredths, which gives 786521 ticks (C0059h), rounded down. The product needs
  // 64 bits, but the result for a whole day fits easily in 32.
  const uint32_t ticks = static_cast<uint32_t>(hundredths_of_day * 1193182ull / 6553600ull);
  // The count is a doubleword stored low word first: for noon 0059h goes here and 000Ch to 6Eh.
  m.set_bda_word(0x6C, ticks & 0xFFFF);
  m.set_bda_word(0x6E, static_cast<uint16_t>(ticks >> 16));
}

void dos_exit(uint8_t status) { current_machine().exit_program(status); }

std::string dos_environment(std::string_view name) {
  auto& env = current_machine().environment();
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The lookup is exact, so only variables stored under upper-case names are found. A missing
  // variable and an empty one both come back as an empty string.
  auto it = env.find(upper);
  return it == env.end() ? std::string() : it->second;
}

bool dos_exec(std::string_view path, const uint8_t* command_tail) { return current_machine().exec(path, command_tail); }
uint16_t dos_child_status() { return current_machine().child_status(); }

int dos_create(std::string_view name) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  const int h = m.fs().create(name, m.handle_owner());
  // Failed creations are traced too, with ok false, since a negative handle means an error.
  m.trace({m.now(), "create", {{"name", std::string(name)}, {"ok", h >= 0}}});
  return h;
}

int dos_open(std::string_view name, uint8_t mode) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  return m.fs().open(name, mode, m.handle_owner());
}

bool dos_close(int handle) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  // Handles 0-4 are the devices and never reach the file system here. Closing one succeeds without
  // effect, so it goes on working afterwards.
  if (handle >= 0 && handle <= 4) return true;
  return m.fs().close(handle);
}

int dos_read(int handle, void* buffer, int count) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  if (handle == 0) return m.read_console(static_cast<uint8_t*>(buffer), count);
  // The other devices have nothing to read; 0 bytes looks like end of file to the caller.
  if (handle >= 1 && handle <= 4) return 0;
  return m.fs().read(handle, buffer, count);
}

int dos_write(int handle, const void* data, int count) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  // Errors are returned as negated DOS codes, so a result below zero is never a byte count. This
  // test comes before the handle is looked at and so covers the devices as well.
  if (count < 0) return -kDosAccessDenied;
  if (handle == 1 || handle == 2) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (int i = 0; i < count; ++i) {
      // Each character is charged before it is written, so a long text takes time in proportion to
      // its length.
      m.step(cost::kConsoleChar);
      m.console().write(p[i]);
    }
    return count;
  }
  // These devices swallow the data and report all of it written.
  if (handle == 0 || handle == 3 || handle == 4) return count;
  return m.fs().write(handle, data, count);
}

long dos_seek(int handle, long offset, uint8_t whence) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  if (handle >= 0 && handle <= 4) return 0;
  return m.fs().seek(handle, offset, whence);
}

bool dos_is_device(int handle) {
  current_machine().step(cost::kDosCall);
  return handle >= 0 && handle <= 4;
}

void dos_set_dta(FindRecord* record) { current_machine().set_dta(record); }

bool dos_find_first(std::string_view pattern, uint16_t attributes) {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  // The record set by dos_set_dta must be in place first; without one the search simply fails.
  FindRecord* r = m.dta();
  return r && m.fs().find_first(r, pattern, attributes);
}

bool dos_find_next() {
  auto& m = current_machine();
  m.step(cost::kDosCall);
  FindRecord* r = m.dta();
  // Only the record is passed on, so a search continues from the record that is current now, which
  // need not be the one it began with.
  return r && m.fs().find_next(r);
}

void busy_loop(long iterations) { current_machine().busy_loop(iterations); }

}  // namespace pc
