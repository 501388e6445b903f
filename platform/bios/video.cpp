// The video BIOS as the programs use it: mode set, cursor, scrolling, the beep.
#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace vpc {

void Machine::set_mode(uint8_t mode) {
  step(cost::kModeSet);
  const uint8_t m = mode & 0x7F;
  if (!vga_.set_mode(mode, rom_font_8x16())) return;  // a mode this adapter does not have
  const bool forty = m <= 0x01 || m == 0x13;
  bda_[pc::bda::kVideoMode] = m;
  set_bda_word(pc::bda::kColumns, forty ? 40 : 80);
  set_bda_word(pc::bda::kPageSize, m == 0x13 ? 0xFA00 : m == 0x12 ? 0xA000 : forty ? 0x0800 : 0x1000);
  set_bda_word(pc::bda::kPageStart, 0);
  std::fill(bda_.begin() + 0x50, bda_.begin() + 0x60, 0);
  bda_[pc::bda::kActivePage] = 0;
  bda_[pc::bda::kRows] = m == 0x12 ? 29 : 24;
  bda_[pc::bda::kCharHeight] = m == 0x13 ? 8 : 16;
  bda_[pc::bda::kCursorEnd] = 0x07;
  bda_[pc::bda::kCursorStart] = 0x06;
  console_.wrap = true;
  set_cursor(0, 0);
  trace({now_, "mode", {{"mode", int64_t{bda_[pc::bda::kVideoMode]}}}});
}

void Machine::set_cursor(int row, int column) {
  bda_[pc::bda::kCursorColumn] = static_cast<uint8_t>(column);
  bda_[pc::bda::kCursorRow] = static_cast<uint8_t>(row);
  const unsigned location = static_cast<unsigned>(row * bda_word(pc::bda::kColumns) + column);
  vga_.crtc[0x0E] = static_cast<uint8_t>(location >> 8);
  vga_.crtc[0x0F] = static_cast<uint8_t>(location & 0xFF);
}

void Machine::put_cell(int row, int column, uint8_t ch, uint8_t attr) {
  if (row < 0 || column < 0 || column >= 80 || row >= 200) return;
  const std::size_t at = static_cast<std::size_t>(row * 160 + column * 2);
  if (at + 1 >= vga_.text.size()) return;
  vga_.text[at] = ch;
  vga_.text[at + 1] = attr;
}

void Machine::scroll_up(int lines, uint8_t attr, int top, int left, int bottom, int right) {
  step(cost::kConsoleClear);
  top = std::clamp(top, 0, 199);
  bottom = std::clamp(bottom, top, 199);
  left = std::clamp(left, 0, 79);
  right = std::clamp(right, left, 79);
  const int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  uint8_t* text = vga_.text.data();
  const std::size_t width = static_cast<std::size_t>(right - left + 1) * 2;
  if (config_.scrolled_off && top == 0 && left == 0 && right == 79 && lines < height)
    config_.scrolled_off(text, lines);
  for (int r = top; r + lines <= bottom; ++r) {
    std::memmove(text + r * 160 + left * 2, text + (r + lines) * 160 + left * 2, width);
  }
  for (int r = bottom - lines + 1; r <= bottom; ++r) {
    uint8_t* cell = text + r * 160 + left * 2;
    for (std::size_t i = 0; i < width; i += 2) {
      cell[i] = ' ';
      cell[i + 1] = attr;
    }
  }
}

void Machine::beep() {
  // The BIOS beep: channel 2 at about 896 Hz for a quarter of a second, then quiet again.
  step(cost::kBiosCall);
  const uint8_t saved = speaker_.bits();
  pit_.write_port(0x43, 0xB6, now_);
  pit_.write_port(0x42, 0x33, now_);
  pit_.write_port(0x42, 0x05, now_);
  speaker_.set_bits(saved | 0x03);
  advance_to(now_ + 250 * kMillisecond);
  speaker_.set_bits(saved & static_cast<uint8_t>(~0x03));
}

}  // namespace vpc
