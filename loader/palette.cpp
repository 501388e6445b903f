// The colour table: the picture's palette, the cycling slots, the fades and the two palette
// commands of the scroll text. All of it goes through the DAC ports.
#include <algorithm>

#include "loader/loader.h"

namespace loader {

namespace {

struct Levels {
  uint8_t r, g, b;
};

Levels read_entry(uint8_t entry) {
  pc::outb(0x3C7, entry);
  Levels l;
  l.r = pc::inb(0x3C9);
  l.g = pc::inb(0x3C9);
  l.b = pc::inb(0x3C9);
  return l;
}

void write_entry(uint8_t entry, Levels l) {
  pc::outb(0x3C8, entry);
  pc::outb(0x3C9, l.r);
  pc::outb(0x3C9, l.g);
  pc::outb(0x3C9, l.b);
}

// Moves entry `from` to entry `to` as one access group.
void move_entry(uint8_t from, uint8_t to) {
  pc::cli();
  const Levels l = read_entry(from);
  write_entry(to, l);
  pc::sti();
}

void read_all(std::array<uint8_t, kPaletteBytes>& work) {
  pc::outb(0x3C7, 0);
  for (uint8_t& level : work) level = pc::inb(0x3C9);
}

void write_all(const std::array<uint8_t, kPaletteBytes>& work) {
  pc::outb(0x3C8, 0);
  for (uint8_t level : work) pc::outb(0x3C9, level);
}

void darken(std::array<uint8_t, kPaletteBytes>& work) {
  for (uint8_t& level : work)
    if (level != 0) --level;
}

}  // namespace

void load_picture_palette() {
  const PictureBlock& block = *state().picture_block;
  pc::outb(0x3C8, 0);
  for (int i = 0; i < kPaletteBytes; ++i) pc::outb(0x3C9, block[i]);
}

void rotate_toward_low(uint8_t low, uint8_t high) {
  pc::cli();
  const Levels saved = read_entry(low);
  pc::sti();
  // Entry numbers count modulo 256, so low equal to high goes once around the whole table.
  uint8_t i = static_cast<uint8_t>(low + 1);
  for (;;) {
    move_entry(i, static_cast<uint8_t>(i - 1));
    if (i == high) break;
    ++i;
  }
  pc::cli();
  write_entry(high, saved);
  pc::sti();
}

void rotate_toward_high(uint8_t low, uint8_t high) {
  pc::cli();
  const Levels saved = read_entry(high);
  pc::sti();
  uint8_t i = static_cast<uint8_t>(high - 1);
  for (;;) {
    move_entry(i, static_cast<uint8_t>(i + 1));
    if (i == low) break;
    --i;
  }
  pc::cli();
  write_entry(low, saved);
  pc::sti();
}

void cycle_step() {
  wait_vertical_retrace();
  for (CycleSlot& slot : state().slots) {
    if (slot.mode == 2) continue;
    ++slot.counter;
    if (static_cast<int8_t>(slot.counter) < static_cast<int8_t>(slot.delay)) continue;
    slot.counter = 0;
    if (slot.mode == 1) {
      rotate_toward_low(slot.low, slot.high);
    } else {
      rotate_toward_high(slot.low, slot.high);
    }
  }
}

namespace {
// One step of a fade to black: the table read back, every level one lower, written at a retrace.
void darken_step() {
  auto& work = state().palette_work;
  read_all(work);
  darken(work);
  wait_vertical_retrace();
  write_all(work);
}
}  // namespace

void fade_to_black() {
  for (int step = 0; step < 64; ++step) darken_step();
}

void fade_in_picture() {
  LoaderState& s = state();
  pc::cli();
  pc::outb(0x3C8, 0);
  for (int i = 0; i < kPaletteBytes; ++i) pc::outb(0x3C9, 0);
  pc::sti();
  pc::video_copy(pc::graphics_window(), s.picture.data(), s.picture.size());
  const PictureBlock& block = *s.picture_block;
  for (int step = 0; step < 64; ++step) {
    read_all(s.palette_work);
    for (int i = 0; i < kPaletteBytes; ++i)
      if (s.palette_work[i] != (block[i] & 0x3F)) ++s.palette_work[i];
    wait_vertical_retrace();
    wait_vertical_retrace();
    write_all(s.palette_work);
  }
}

void fade_out_running() {
  for (int step = 0; step < 64; ++step) {
    darken_step();
    if (step < 63) run_frame();
  }
}

void set_colour(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue) { write_entry(entry, {red, green, blue}); }

void restore_colours(uint16_t first, uint16_t count) {
  // Only the 256 entries of the table are restored: a range that runs past entry 255 stops there.
  if (first > 255) return;
  const int last = std::min<int>(first + count, 256);
  const PictureBlock& block = *state().picture_block;
  pc::outb(0x3C8, static_cast<uint8_t>(first));
  for (int i = first * 3; i < last * 3; ++i) pc::outb(0x3C9, block[i]);
}

}  // namespace loader
