// Text screen effects: the CRT controller and text memory tricks behind every change of screen.
// Pages of 4,000 bytes follow each other with no gap, so a display start that is not a multiple
// of 80 shifts the rows sideways, and a short cell height shows the pages behind page 0.
#include "packmenu/packmenu.h"

namespace packmenu {

namespace {

constexpr uint16_t kCrtcIndex = 0x3D4;
constexpr uint16_t kCrtcData = 0x3D5;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint16_t kPageBytes = 4000;

uint16_t picture_cell(const ScreenPicture& picture, int row, int column) {
  const std::size_t at = static_cast<std::size_t>(row * 160 + column * 2);
  return static_cast<uint16_t>(picture[at] | picture[at + 1] << 8);
}

void write_word(uint16_t offset, uint16_t cell) {
  uint8_t* text = pc::text_memory();
  text[offset] = static_cast<uint8_t>(cell & 0xFF);
  text[offset + 1] = static_cast<uint8_t>(cell >> 8);
}

}  // namespace

void clear_page(int16_t page) {
  uint8_t* text = pc::text_memory() + page * kPageBytes;
  for (int i = 0; i < kPageBytes; ++i) text[i] = 0;
}

void put_cell_synced(uint16_t offset, uint16_t cell) {
  // Input Status 1 sits 6 above the CRT controller base the BIOS recorded.
  const uint16_t status = static_cast<uint16_t>(pc::bios_data_word(pc::bda::kCrtcBase) + 6);
  pc::poll_port(status, 0x01, 0x00);
  pc::poll_port(status, 0x01, 0x01);
  write_word(offset, cell);
}

void copy_picture(const ScreenPicture& picture, int16_t page) {
  for (int i = 0; i < 2000; ++i) {
    put_cell_synced(static_cast<uint16_t>(page * kPageBytes + 2 * i), picture_cell(picture, i / 80, i % 80));
  }
}

void set_display_start(int16_t start) {
  const uint16_t value = static_cast<uint16_t>(start);
  // Each byte goes in while the retrace bit is set; a retrace already under way counts.
  pc::outb(kCrtcIndex, 0x0C);
  pc::poll_port(kInputStatus, 0x08, 0x08);
  pc::outb(kCrtcData, static_cast<uint8_t>(value >> 8));
  pc::outb(kCrtcIndex, 0x0D);
  pc::poll_port(kInputStatus, 0x08, 0x08);
  pc::outb(kCrtcData, static_cast<uint8_t>(value & 0xFF));
}

void set_line_offset(uint8_t value) {
  pc::outb(kCrtcIndex, 0x13);
  pc::outb(kCrtcData, value);
}

void set_cell_height(uint8_t value) {
  pc::outb(kCrtcIndex, 0x09);
  pc::outb(kCrtcData, value);
}

void busy_wait(int16_t n) {
  if (n <= 0) return;
  pc::busy_loop(n);  // the time an empty count from 0 to n takes
}

void hide_cursor() {
  const pc::CursorInfo c = pc::bios_cursor();
  pc::bios_set_cursor_shape(static_cast<uint8_t>(c.start | 0x20), c.end);
}

void show_cursor() {
  const pc::CursorInfo c = pc::bios_cursor();
  pc::bios_set_cursor_shape(static_cast<uint8_t>(c.start & 0x1F), c.end);
}

void drop_from_top(const ScreenPicture& picture) {
  uint8_t* page0 = pc::text_memory();
  for (int shift = 4000; shift >= 0; shift -= 160) {
    for (int i = 0; i < 3999; i += 2) {
      if (i + shift < 3999) {
        page0[i] = picture[static_cast<std::size_t>(i + shift)];
        page0[i + 1] = picture[static_cast<std::size_t>(i + shift + 1)];
      }
    }
    busy_wait(3000);
  }
}

void unfold() {
  clear_page(1);
  for (uint8_t h = 2; h <= 15; ++h) {
    set_cell_height(h);
    busy_wait(32000);
  }
}

void fold() {
  clear_page(1);
  for (uint8_t h = 15; h >= 2; --h) {
    set_cell_height(h);
    busy_wait(32000);
  }
  set_cell_height(15);
}

void rise_from_bottom(const ScreenPicture& picture) {
  clear_page(0);
  clear_page(1);
  set_line_offset(40);
  int16_t start = 0;
  for (int r = 0; r < 25; ++r) {
    set_display_start(start);
    for (int j = 0; j < 80; ++j) {
      put_cell_synced(static_cast<uint16_t>(kPageBytes + 160 * r + 2 * j), picture_cell(picture, r, j));
    }
    start = static_cast<int16_t>(start + 80);
    busy_wait(32200);
    if (pc::dos_key_waiting()) break;
  }
  copy_picture(picture, 0);
  set_display_start(0);
}

void slide_from_left(const ScreenPicture& picture) {
  clear_page(0);
  clear_page(1);
  set_line_offset(40);
  int16_t start = 2078;
  for (int k = 0; k <= 78; ++k) {
    set_display_start(start);
    for (int r = 0; r < 25; ++r) {
      put_cell_synced(static_cast<uint16_t>(kPageBytes + 160 * r + 2 * (79 - k)),
                      picture_cell(picture, r, 79 - k));
    }
    --start;
    if (pc::dos_key_waiting()) break;
  }
  copy_picture(picture, 0);
  set_display_start(0);
}

void slide_from_right(const ScreenPicture& picture) {
  clear_page(0);
  clear_page(1);
  set_line_offset(40);
  int16_t start = 1922;
  for (int k = 0; k <= 78; ++k) {
    set_display_start(start);
    for (int r = 0; r < 25; ++r) {
      put_cell_synced(static_cast<uint16_t>(kPageBytes + 160 * r + 2 * k), picture_cell(picture, r, k));
    }
    ++start;
    if (pc::dos_key_waiting()) break;
  }
  copy_picture(picture, 0);
  set_display_start(0);
}

}  // namespace packmenu
