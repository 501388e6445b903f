// The video BIOS: mode set, cursor and pages, characters in text and graphics modes, scrolling,
// pixels, the beep. The built-in programs reach it through pc.h, guests through INT 10h.
#include "platform/bios/video.h"

#include <algorithm>
#include <cstring>

#include "platform/bios/cga.h"
#include "platform/bios/guest.h"
#include "platform/bios/guest_memory.h"
#include "platform/bios/svga_text.h"
#include "platform/board.h"
#include "platform/console/console.h"
#include "platform/devices/speaker.h"
#include "platform/devices/vga.h"
#include "platform/rom_fonts.h"

namespace vpc {

namespace {

constexpr std::size_t kTextWindow = 0x8000;

// Scrolls a window of character cells (character, attribute pairs, `pitch` cells a row) up or
// down by `lines`, or clears it when lines is 0 or more than it holds.
void scroll_cells(uint8_t* text, int pitch, bool up, int lines, uint8_t attr, int top, int left, int bottom,
                  int right) {
  const int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  const std::size_t width = static_cast<std::size_t>(right - left + 1) * 2;
  auto row = [&](int r) { return text + (static_cast<std::size_t>(r) * pitch + left) * 2; };
  if (up) {
    for (int r = top; r + lines <= bottom; ++r) std::memmove(row(r), row(r + lines), width);
  } else {
    for (int r = bottom; r - lines >= top; --r) std::memmove(row(r), row(r - lines), width);
  }
  const int first = up ? bottom - lines + 1 : top;
  for (int r = first; r < first + lines; ++r) {
    uint8_t* cell = row(r);
    for (std::size_t i = 0; i < width; i += 2) {
      cell[i] = ' ';
      cell[i + 1] = attr;
    }
  }
}

}  // namespace

namespace {

// What the BIOS data area says of each mode: its text grid, its page size and the character
// set INT 43h points to for text drawn in it.
struct ModeLayout {
  uint8_t mode, columns, rows, char_height;
  uint16_t page_size, graphics_font;
};
constexpr ModeLayout kLayouts[] = {
    {0x00, 40, 25, 16, 0x0800, bios::kRomFont8x8},  {0x01, 40, 25, 16, 0x0800, bios::kRomFont8x8},
    {0x02, 80, 25, 16, 0x1000, bios::kRomFont8x8},  {0x03, 80, 25, 16, 0x1000, bios::kRomFont8x8},
    {0x04, 40, 25, 8, 0x4000, bios::kRomFont8x8},   {0x05, 40, 25, 8, 0x4000, bios::kRomFont8x8},
    {0x06, 80, 25, 8, 0x4000, bios::kRomFont8x8},
    {0x0D, 40, 25, 8, 0x2000, bios::kRomFont8x8},   {0x0E, 80, 25, 8, 0x4000, bios::kRomFont8x8},
    {0x10, 80, 25, 14, 0x8000, bios::kRomFont8x14}, {0x11, 80, 30, 16, 0xA000, bios::kRomFont8x16},
    {0x12, 80, 30, 16, 0xA000, bios::kRomFont8x16}, {0x13, 40, 25, 8, 0xFA00, bios::kRomFont8x8},
};

}  // namespace

}  // namespace vpc

namespace vpc::bios {

void set_mode(Board& board, uint8_t mode) {
  board.step(cost::kModeSet);
  const uint8_t number = mode & 0x7F;
  const ModeLayout* layout = nullptr;
  for (const ModeLayout& l : kLayouts)
    if (l.mode == number) layout = &l;
  if (!layout || !board.vga().set_mode(mode, rom_font_8x16(), board.now())) return;  // a mode this adapter does not have
  board.bda()[pc::bda::kVideoMode] = number;
  board.set_bda_word(pc::bda::kColumns, layout->columns);
  board.set_bda_word(pc::bda::kPageSize, layout->page_size);
  board.set_bda_word(pc::bda::kPageStart, 0);
  std::fill(board.bda() + 0x50, board.bda() + 0x60, 0);
  board.bda()[pc::bda::kActivePage] = 0;
  board.set_bda_word(pc::bda::kCrtcBase, 0x3D4);
  board.bda()[pc::bda::kRows] = static_cast<uint8_t>(layout->rows - 1);
  board.bda()[pc::bda::kCharHeight] = layout->char_height;
  board.bda()[pc::bda::kVideoControl] = static_cast<uint8_t>(0x60 | (mode & 0x80));  // bit 7: memory was kept
  board.bda()[pc::bda::kCursorEnd] = 0x07;
  board.bda()[pc::bda::kCursorStart] = 0x06;
  board.bda()[pc::bda::kPaletteSelect] = number == 0x06 ? 0x3F : 0x30;  // what the mode set writes to 3D9h
  board.console().wrap = true;
  set_cursor(board, 0, 0);
  {
    // The graphics character set follows the mode, as the video BIOS points INT 43h at it.
    GuestMemory memory(board);
    if (std::memcmp(board.memory() + 0xC0000, "\x55\xAA", 2) != 0) build_video_rom(board.memory());
    memory.set_vector(0x43, kVideoRomSegment, layout->graphics_font);
    memory.set_vector(0x1F, kVideoRomSegment, kRomFont8x8Upper);
  }
  board.trace({board.now(), "mode", {{"mode", int64_t{board.bda()[pc::bda::kVideoMode]}}}});
}

void set_cursor(Board& m, int row, int column) {
  m.bda()[pc::bda::kCursorColumn] = static_cast<uint8_t>(column);
  m.bda()[pc::bda::kCursorRow] = static_cast<uint8_t>(row);
  const unsigned location = static_cast<unsigned>(row * m.bda_word(pc::bda::kColumns) + column);
  m.vga().crtc[0x0E] = static_cast<uint8_t>(location >> 8);
  m.vga().crtc[0x0F] = static_cast<uint8_t>(location & 0xFF);
}

void put_cell(Board& m, int row, int column, uint8_t ch, uint8_t attr) {
  if (m.vga().graphics()) {
    draw_glyph(m, row, column, ch, attr);
    return;
  }
  const int columns = bios::columns(m);
  if (row < 0 || column < 0 || column >= columns || row >= 200 * 80 / columns) return;
  const std::size_t at = static_cast<std::size_t>((row * columns + column) * 2);
  if (at + 1 >= m.vga().text.size()) return;
  m.vga().text[at] = ch;
  m.vga().text[at + 1] = attr;
}

void scroll_up(Board& m, int lines, uint8_t attr, int top, int left, int bottom, int right) {
  if (m.vga().graphics()) {
    m.step(cost::kConsoleClear);
    scroll(m, true, lines, 0, top, left, bottom, right);
    return;
  }
  m.step(cost::kConsoleClear);
  // Rows past the screen reach into the rest of the text window, as far as 200 rows of 80.
  const int columns = bios::columns(m);
  const int last_row = std::min(200 * 80 / columns, static_cast<int>(kTextWindow) / (2 * columns)) - 1;
  top = std::clamp(top, 0, last_row);
  bottom = std::clamp(bottom, top, last_row);
  left = std::clamp(left, 0, columns - 1);
  right = std::clamp(right, left, columns - 1);
  uint8_t* text = m.vga().text.data();
  const int height = bottom - top + 1;
  if (columns == 80 && top == 0 && left == 0 && right == 79 && lines > 0 && lines < height)
    m.scrolled_off(text, lines);
  scroll_cells(text, columns, true, lines, attr, top, left, bottom, right);
}

void beep(Board& m) {
  // The BIOS beep: channel 2 at about 896 Hz for a quarter of a second, then quiet again.
  m.step(cost::kBiosCall);
  SpeakerGate& speaker = m.speaker_gate();
  const uint8_t saved = speaker.bits();
  m.pit().write_port(0x43, 0xB6, m.now());
  m.pit().write_port(0x42, 0x33, m.now());
  m.pit().write_port(0x42, 0x05, m.now());
  speaker.set_bits(saved | 0x03);
  m.advance_to(m.now() + 250 * kMillisecond);
  speaker.set_bits(saved & static_cast<uint8_t>(~0x03));
}

namespace {

uint16_t page_size(const Board& m) { return m.bda_word(pc::bda::kPageSize); }

// Byte offset of a text cell in the B800h window, or -1 outside it.
long text_offset(const Board& m, uint8_t page, int row, int column) {
  const long at =
      static_cast<long>(page & 7) * page_size(m) + (static_cast<long>(row) * columns(m) + column) * 2;
  return at >= 0 && at + 1 < static_cast<long>(kTextWindow) ? at : -1;
}

// How a graphics mode lays out its pixels: 256 colours a byte each (chain-4), or four planes of
// one bit a pixel, `pitch` bytes a line.
struct Graphics {
  bool linear;
  int width, height, pitch, cell_height;
};

Graphics graphics(const Board& m) {
  const int cols = columns(m);
  const int cell = std::max(1, static_cast<int>(m.bda()[pc::bda::kCharHeight]));
  if (m.vga().colour_256()) return {true, cols * 8, rows(m) * cell, cols * 8, cell};
  return {false, cols * 8, rows(m) * cell, cols, cell};
}

// The mode's character set: the one INT 43h points to in guest memory, else the ROM's.
void glyph_rows(Board& m, uint8_t ch, int height, uint8_t* out) {
  GuestMemory memory(m);
  const uint16_t segment = memory.vector_segment(0x43);
  const uint16_t offset = static_cast<uint16_t>(memory.vector_offset(0x43) + ch * height);
  if (segment || memory.vector_offset(0x43)) {
    for (int r = 0; r < height; ++r) out[r] = memory.read(segment, static_cast<uint16_t>(offset + r));
    return;
  }
  const uint8_t* font = height == 8 ? rom_font_8x8() : height == 14 ? rom_font_8x14() : rom_font_8x16();
  const int rom_height = height == 8 ? 8 : height == 14 ? 14 : 16;
  for (int r = 0; r < height; ++r) out[r] = r < rom_height ? font[ch * rom_height + r] : 0;
}

uint8_t& linear_pixel(Board& m, int x, int y) {
  return m.vga().frame_buffer[(static_cast<std::size_t>(y) * 320 + x) & 0xFFFF];
}

// The byte of plane p holding the 8 pixels at (x & ~7, y) of a planar mode.
uint8_t& plane_byte(Board& m, const Graphics& g, int x, int y, int p) {
  const std::size_t offset = (static_cast<std::size_t>(y) * g.pitch + x / 8) & 0xFFFF;
  return m.vga().frame_buffer[offset * 4 + p];
}

// Eight pixels of one line at a byte boundary of a planar mode: `bits` in `colour`, the rest 0,
// or XORed on.
void planar_byte(Board& m, const Graphics& g, int x, int y, uint8_t bits, uint8_t colour) {
  for (int p = 0; p < 4; ++p) {
    uint8_t& b = plane_byte(m, g, x, y, p);
    const uint8_t on = (colour >> p) & 1 ? bits : 0;
    b = (colour & 0x80) ? static_cast<uint8_t>(b ^ on) : on;
  }
}

// Copies one cell-row band of a graphics window to another (rows in cells).
void move_graphics_row(Board& m, const Graphics& g, int to, int from, int left, int right) {
  for (int line = 0; line < g.cell_height; ++line) {
    const int ty = to * g.cell_height + line, fy = from * g.cell_height + line;
    if (g.linear) {
      for (int x = left * 8; x < (right + 1) * 8; ++x) linear_pixel(m, x, ty) = linear_pixel(m, x, fy);
    } else {
      for (int c = left; c <= right; ++c)
        for (int p = 0; p < 4; ++p) plane_byte(m, g, c * 8, ty, p) = plane_byte(m, g, c * 8, fy, p);
    }
  }
}

void fill_graphics_row(Board& m, const Graphics& g, int row, int left, int right, uint8_t colour) {
  for (int line = 0; line < g.cell_height; ++line) {
    const int y = row * g.cell_height + line;
    if (g.linear) {
      for (int x = left * 8; x < (right + 1) * 8; ++x) linear_pixel(m, x, y) = colour;
    } else {
      for (int c = left; c <= right; ++c) planar_byte(m, g, c * 8, y, 0xFF, colour & 0x0F);
    }
  }
}

}  // namespace

// The column count is a word of the data area that a program may write anything into; the video
// BIOS reports it as a byte (AH of function 0Fh), and nothing wider ever fits the text window.
int columns(const Board& m) { return std::clamp<int>(m.bda_word(pc::bda::kColumns), 1, 255); }
int rows(const Board& m) { return m.bda()[pc::bda::kRows] + 1; }
uint8_t active_page(const Board& m) { return m.bda()[pc::bda::kActivePage] & 7; }
bool graphics_mode(const Board& m) { return m.vga().graphics(); }

void set_cursor_shape(Board& m, uint8_t start, uint8_t end) {
  m.bda()[pc::bda::kCursorStart] = start;
  m.bda()[pc::bda::kCursorEnd] = end;
  // Cursor emulation: a CGA-style shape (lines 0-7) is scaled to the 16-line cell, so the
  // usual 06h-07h underline becomes lines 13-14.
  uint8_t s = start & 0x1F, e = end & 0x1F;
  if ((s | e) <= 7 && m.vga().cell_height() > 8) {
    s = static_cast<uint8_t>(s >= 4 ? s * 2 + 1 : s * 2);
    e = static_cast<uint8_t>(e * 2);
  }
  m.vga().crtc[0x0A] = static_cast<uint8_t>((s & 0x1F) | (start & 0x20));
  m.vga().crtc[0x0B] = static_cast<uint8_t>(e & 0x1F);
}

void set_cursor_position(Board& m, uint8_t page, int row, int column) {
  page &= 7;
  m.bda()[pc::bda::kCursorColumn + page * 2] = static_cast<uint8_t>(column);
  m.bda()[pc::bda::kCursorRow + page * 2] = static_cast<uint8_t>(row);
  if (page != active_page(m)) return;
  const unsigned location =
      m.bda_word(pc::bda::kPageStart) / 2u + static_cast<unsigned>(row * columns(m) + column);
  m.vga().crtc[0x0E] = static_cast<uint8_t>(location >> 8);
  m.vga().crtc[0x0F] = static_cast<uint8_t>(location & 0xFF);
}

int cursor_row(const Board& m, uint8_t page) { return m.bda()[pc::bda::kCursorRow + (page & 7) * 2]; }
int cursor_column(const Board& m, uint8_t page) { return m.bda()[pc::bda::kCursorColumn + (page & 7) * 2]; }

void select_page(Board& m, uint8_t page) {
  if (graphics_mode(m)) return;
  page &= 7;
  m.bda()[pc::bda::kActivePage] = page;
  const uint16_t start = static_cast<uint16_t>(page * page_size(m));
  m.set_bda_word(pc::bda::kPageStart, start);
  m.vga().crtc[0x0C] = static_cast<uint8_t>((start / 2) >> 8);
  m.vga().crtc[0x0D] = static_cast<uint8_t>(start / 2);
  set_cursor_position(m, page, cursor_row(m, page), cursor_column(m, page));
}

void draw_glyph(Board& m, int row, int column, uint8_t ch, uint8_t colour) {
  if (cga_graphics(m)) return cga_draw_glyph(m, row, column, ch, colour);
  if (svga_graphics(m)) return svga_draw_glyph(m, row, column, ch, colour);
  const Graphics g = graphics(m);
  if (row < 0 || column < 0 || row >= rows(m) || column >= columns(m)) return;
  uint8_t bits[32];
  const int height = std::min(g.cell_height, 32);
  glyph_rows(m, ch, height, bits);
  for (int line = 0; line < height; ++line) {
    const int y = row * g.cell_height + line;
    if (g.linear) {
      for (int k = 0; k < 8; ++k)
        linear_pixel(m, column * 8 + k, y) = (bits[line] & (0x80 >> k)) ? colour : 0;
    } else {
      planar_byte(m, g, column * 8, y, bits[line], colour);
    }
  }
}

void write_characters(Board& m, uint8_t page, uint8_t ch, uint8_t attribute, bool keep_attribute,
                      unsigned count) {
  const int cols = columns(m);
  const int row = cursor_row(m, page), column = cursor_column(m, page);
  if (graphics_mode(m)) {
    for (unsigned i = 0; i < count; ++i) {
      const int at = column + static_cast<int>(i);
      if (row + at / cols >= rows(m)) break;
      draw_glyph(m, row + at / cols, at % cols, ch, attribute);
    }
    return;
  }
  long at = text_offset(m, page, row, column);
  if (at < 0) return;
  for (unsigned i = 0; i < count && at + 1 < static_cast<long>(kTextWindow); ++i, at += 2) {
    m.vga().text[at] = ch;
    if (!keep_attribute) m.vga().text[at + 1] = attribute;
  }
}

uint16_t read_character(Board& m, uint8_t page) {
  const int row = cursor_row(m, page), column = cursor_column(m, page);
  if (!graphics_mode(m)) {
    const long at = text_offset(m, page, row, column);
    if (at < 0) return 0;
    return static_cast<uint16_t>(m.vga().text[at + 1] << 8 | m.vga().text[at]);
  }
  // The cell's dots (any colour but 0) compared with each character of the mode's font.
  const Graphics g = graphics(m);
  const int height = std::min(g.cell_height, 32);
  uint8_t cell[32] = {};
  for (int line = 0; line < height; ++line) {
    const int y = row * g.cell_height + line;
    uint8_t bits = 0;
    for (int k = 0; k < 8; ++k) {
      bool set;
      if (g.linear) {
        set = linear_pixel(m, column * 8 + k, y) != 0;
      } else {
        set = false;
        for (int p = 0; p < 4; ++p) set = set || (plane_byte(m, g, column * 8, y, p) & (0x80 >> k));
      }
      if (set) bits = static_cast<uint8_t>(bits | 0x80 >> k);
    }
    cell[line] = bits;
  }
  for (int ch = 0; ch < 256; ++ch) {
    uint8_t glyph[32];
    glyph_rows(m, static_cast<uint8_t>(ch), height, glyph);
    if (std::memcmp(glyph, cell, static_cast<std::size_t>(height)) == 0) return static_cast<uint16_t>(ch);
  }
  return 0;
}

void scroll(Board& m, bool up, int lines, uint8_t attribute, int top, int left, int bottom, int right) {
  const int last_row = rows(m) - 1, last_column = columns(m) - 1;
  if (top > bottom || left > right || top > last_row || left > last_column) return;
  bottom = std::min(bottom, last_row);
  right = std::min(right, last_column);
  if (!graphics_mode(m)) {
    const long base = static_cast<long>(active_page(m)) * page_size(m);
    if (base + (static_cast<long>(bottom) * columns(m) + right) * 2 + 1 >= static_cast<long>(kTextWindow))
      return;
    scroll_cells(m.vga().text.data() + base, columns(m), up, lines, attribute, top, left, bottom, right);
    return;
  }
  if (cga_graphics(m)) return cga_scroll(m, up, lines, attribute, top, left, bottom, right);
  if (svga_graphics(m)) return svga_scroll(m, up, lines, attribute, top, left, bottom, right);
  const Graphics g = graphics(m);
  const int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  if (up) {
    for (int r = top; r + lines <= bottom; ++r) move_graphics_row(m, g, r, r + lines, left, right);
  } else {
    for (int r = bottom; r - lines >= top; --r) move_graphics_row(m, g, r, r - lines, left, right);
  }
  const int first = up ? bottom - lines + 1 : top;
  for (int r = first; r < first + lines; ++r) fill_graphics_row(m, g, r, left, right, attribute);
}

void teletype(Board& m, uint8_t page, uint8_t ch, uint8_t colour) {
  if (ch == 7) {
    beep(m);
    return;
  }
  const bool gfx = graphics_mode(m);
  if (gfx) page = 0;
  const int cols = columns(m), last = rows(m) - 1;
  int row = cursor_row(m, page), column = cursor_column(m, page);
  // A new line at the bottom scrolls the page, blank in the attribute under the cursor
  // (colour 0 in graphics modes).
  auto line_feed = [&] {
    if (row < last) {
      ++row;
      return;
    }
    uint8_t fill = 0;
    if (!gfx) {
      const long at = text_offset(m, page, row, column < cols ? column : cols - 1);
      fill = at >= 0 ? m.vga().text[at + 1] : 0x07;
    }
    const uint8_t saved = m.bda()[pc::bda::kActivePage];
    m.bda()[pc::bda::kActivePage] = page;  // the page written to is the page scrolled
    scroll(m, true, 1, fill, 0, 0, last, cols - 1);
    m.bda()[pc::bda::kActivePage] = saved;
  };
  switch (ch) {
    case 8:
      if (column > 0) --column;
      break;
    case 13: column = 0; break;
    case 10: line_feed(); break;
    default:
      if (gfx) {
        draw_glyph(m, row, column, ch, colour);
      } else if (const long at = text_offset(m, page, row, column); at >= 0) {
        m.vga().text[at] = ch;
      }
      if (++column >= cols) {
        column = 0;
        line_feed();
      }
      break;
  }
  set_cursor_position(m, page, row, column);
}

void write_pixel(Board& m, int x, int y, uint8_t colour) {
  if (!graphics_mode(m)) return;
  if (cga_graphics(m)) return cga_write_pixel(m, x, y, colour);
  if (svga_graphics(m)) return svga_write_pixel(m, x, y, colour);
  const Graphics g = graphics(m);
  if (x < 0 || y < 0 || x >= g.width || y >= g.height) return;
  if (g.linear) {
    linear_pixel(m, x, y) = colour;
    return;
  }
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  for (int p = 0; p < 4; ++p) {
    uint8_t& b = plane_byte(m, g, x, y, p);
    const bool on = (colour >> p) & 1;
    if (colour & 0x80)
      b = static_cast<uint8_t>(on ? b ^ bit : b);
    else
      b = static_cast<uint8_t>(on ? b | bit : b & ~bit);
  }
}

uint8_t read_pixel(Board& m, int x, int y) {
  if (!graphics_mode(m)) return 0;
  if (cga_graphics(m)) return cga_read_pixel(m, x, y);
  if (svga_graphics(m)) return svga_read_pixel(m, x, y);
  const Graphics g = graphics(m);
  if (x < 0 || y < 0 || x >= g.width || y >= g.height) return 0;
  if (g.linear) return linear_pixel(m, x, y);
  uint8_t colour = 0;
  for (int p = 0; p < 4; ++p)
    if (plane_byte(m, g, x, y, p) & (0x80 >> (x & 7))) colour = static_cast<uint8_t>(colour | 1 << p);
  return colour;
}

void build_video_rom(uint8_t* memory) {
  uint8_t* rom = memory + (static_cast<uint32_t>(kVideoRomSegment) << 4);
  std::memset(rom, 0, 0x4000);
  rom[0] = 0x55;
  rom[1] = 0xAA;
  rom[2] = 0x20;  // 16 KB
  std::memcpy(rom + kRomFont8x16, rom_font_8x16(), 256 * 16);
  std::memcpy(rom + kRomFont8x14, rom_font_8x14(), 256 * 14);
  std::memcpy(rom + kRomFont8x8, rom_font_8x8(), 256 * 8);
  // The static functionality table: the modes set (00h-06h, 0Dh-0Eh, 10h-13h), 400-line text,
  // eight character sets with two at once, the palette, font, cursor emulation and grey-scale
  // services, blink or intensity and the display combination.
  const uint8_t functionality[16] = {0x7F, 0x60, 0x0F, 0, 0, 0, 0, 0x04, 8, 2, 0xF6, 0x0C, 0, 0, 0, 0};
  std::memcpy(rom + kRomFunctionality, functionality, sizeof functionality);
}

}  // namespace vpc::bios
