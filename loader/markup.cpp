// The scroll text reader: the bytes of the text in a circle, and the markup commands that stand
// between the characters it shows.
#include <algorithm>
#include <cstring>

#include "loader/loader.h"

namespace loader {

namespace {

constexpr std::string_view kGroups = "CMPTS";

// A read past the last byte of the text counts as its end mark, so a text that lacks one still
// runs in a circle and a command cut off by the end is dropped.
bool ran_out() { return state().text_ran_out; }

uint8_t low(uint16_t n) { return static_cast<uint8_t>(n & 0xFF); }

// Reads `count` arguments into `values`; false when the text ran out on the way.
bool read_arguments(uint16_t* values, int count) {
  for (int i = 0; i < count; ++i) {
    values[i] = read_argument();
    if (ran_out()) return false;
  }
  return true;
}

// Reads the arguments of a command that cannot be carried out, up to the one that the closing
// ']' ends, so that they do not show as text.
void skip_arguments() {
  while (!ran_out()) {
    read_argument();
    if (state().argument_closed) return;
  }
}

}  // namespace

uint8_t next_text_byte() {
  LoaderState& s = state();
  ++s.text_index;
  if (s.text_index >= s.text_size) {
    s.text_ran_out = true;
    return ' ';
  }
  return s.text[s.text_index];
}

uint16_t parse_decimal(const std::array<uint8_t, 5>& argument) {
  uint16_t value = 0;
  for (uint8_t c : argument) {
    if (c < '0' || c > '9') break;
    value = static_cast<uint16_t>(value * 10 + (c - '0'));
  }
  return value;
}

uint16_t read_argument() {
  LoaderState& s = state();
  // Four characters and the ',' or ']' that ends them fit the buffer; characters past the fourth
  // are read and dropped, and the ending byte is stored after the last one kept.
  std::size_t stored = 0;
  uint8_t b;
  do {
    b = next_text_byte();
    if (ran_out()) return 0;
    if (stored < 4 || b == ',' || b == ']') s.argument[std::min<std::size_t>(stored, 4)] = b;
    if (stored < 4) ++stored;
  } while (b != ',' && b != ']');
  s.argument_closed = b == ']';
  if (b == ']') --s.text_index;
  return parse_decimal(s.argument);
}

namespace {

constexpr std::string_view letters_of(uint8_t group) {
  switch (group) {
    case 'C': return "csdfl";
    case 'P': return "cr";
    case 'S': return "bw";
    case 'T': return "fdscigwlrtbmv";
    default: return "";
  }
}

void set_display(bool on) {
  pc::outb(0x3C4, 0x01);
  const uint8_t clocking = pc::inb(0x3C5);
  pc::outb(0x3C5, on ? clocking & ~0x20 : clocking | 0x20);
}

// The cycling slot commands. A slot number above 15 names no slot: the command is read and
// changes nothing.
bool cycle_command(uint8_t letter) {
  uint16_t a[5];
  if (!read_arguments(a, letter == 'c' ? 5 : 2)) return false;
  if (a[0] > 15) return true;
  CycleSlot& slot = state().slots[a[0]];
  switch (letter) {
    case 'c':
      slot.low = low(a[1]);
      slot.high = low(a[2]);
      slot.mode = low(a[3]);
      slot.delay = low(a[4]);
      break;
    case 's': slot.delay = low(a[1]); break;
    case 'd': slot.mode = low(a[1]); break;
    case 'f': slot.low = low(a[1]); break;
    case 'l': slot.high = low(a[1]); break;
  }
  return true;
}

bool palette_command(uint8_t letter) {
  uint16_t a[4];
  if (letter == 'c') {
    if (!read_arguments(a, 4)) return false;
    set_colour(low(a[0]), low(a[1]), low(a[2]), low(a[3]));
  } else {
    if (!read_arguments(a, 2)) return false;
    restore_colours(a[0], a[1]);
  }
  return true;
}

bool screen_command(uint8_t letter) {
  const uint16_t n = read_argument();
  if (ran_out()) return false;
  if (letter == 'b') {
    set_display(low(n) != 0);
  } else {
    delay_hundredths(n);
  }
  return true;
}

// Tg: the style, then as many colours as the style has. A style that does not exist takes no
// colours; the rest of the command up to its ']' is read and dropped.
bool gradient_command() {
  LoaderState& s = state();
  const uint16_t style = read_argument();
  if (ran_out()) return false;
  const int count = colour_count(style);
  if (count == 0) {
    if (!s.argument_closed) skip_arguments();
    return !ran_out();
  }
  uint8_t list[39];
  std::memcpy(list, s.colour_list.data(), sizeof list);
  for (int k = 0; k < count; ++k) {
    list[k] = low(read_argument());
    if (ran_out()) return false;
  }
  std::memcpy(s.colour_list.data(), list, sizeof list);
  build_colour_map(style, s.colour_list.data());
  return true;
}

bool band_command(uint8_t letter) {
  LoaderState& s = state();
  if (letter == 'g') return gradient_command();
  uint16_t a[8];
  const int count = letter == 'm' ? 8 : letter == 'i' ? 2 : 1;
  if (!read_arguments(a, count)) return false;
  const uint16_t n = a[0];
  switch (letter) {
    case 'f':
      // Only the eight fonts of the table exist; another number leaves the font as it is.
      if (low(n) > 7) break;
      s.font_number = low(n);
      font_setup();
      break;
    case 'd':
      s.double_height = low(n);
      font_setup();
      break;
    case 's':
      // Codes 2 and above all give the top speed: a glyph per frame is as fast as the band goes.
      s.scroll_speed = n >= 2 ? 8 : static_cast<uint16_t>(2 * (n + 1));
      font_setup();
      break;
    case 'c': fill_colour_map(low(n)); break;
    case 'i': {
      const int colours = colour_count(n);
      if (colours == 0) break;
      for (int k = 0; k <= colours; ++k) s.colour_list[k] = low(static_cast<uint16_t>(a[1] + k));
      build_colour_map(n, s.colour_list.data());
      break;
    }
    case 'w':
      if (low(n) == 3) {
        s.band.motion = (s.band.motion & 1) ? 0 : 1;
      } else {
        s.band.motion = low(n);
      }
      break;
    case 'l': s.band.window_left = n; break;
    case 'r': s.band.window_right = n; break;
    case 't': s.band.top_limit = n; break;
    case 'b': s.band.bottom_limit = n; break;
    case 'm': std::copy(a, a + 8, s.band.protected_colours.begin()); break;
    case 'v': s.top_offset = n; break;
  }
  return true;
}

// Runs the command that the group and letter name, from its separator to its closing byte.
// False when the text ran out inside it.
bool run_command(uint8_t group, uint8_t letter) {
  next_text_byte();  // the separator
  if (ran_out()) return false;
  bool complete = true;
  switch (group) {
    case 'C': complete = cycle_command(letter); break;
    case 'P': complete = palette_command(letter); break;
    case 'S': complete = screen_command(letter); break;
    case 'T': complete = band_command(letter); break;
  }
  if (!complete) return false;
  next_text_byte();  // the ']'
  return true;
}

}  // namespace

int read_markup(uint8_t ch) {
  for (;;) {
    if (ran_out()) return kEndReport;
    if (ch != '[') return ch;
    const uint8_t d = next_text_byte();
    if (ran_out()) return kEndReport;
    if (d == '[') return '[';
    if (d == 'E') {
      for (uint8_t want : {'N', 'D', ']'}) {
        const uint8_t b = next_text_byte();
        if (ran_out()) return kEndReport;
        if (b != want) return b;
      }
      return kEndReport;
    }
    if (kGroups.find(static_cast<char>(d)) == std::string_view::npos) return d;
    const uint8_t e = next_text_byte();
    if (ran_out()) return kEndReport;
    if (d == 'M') {
      const uint16_t v = read_argument();
      if (ran_out()) return kEndReport;
      music_command(low(v));
      next_text_byte();
    } else if (letters_of(d).find(static_cast<char>(e)) != std::string_view::npos) {
      if (!run_command(d, e)) return kEndReport;
    }
    ch = next_text_byte();
  }
}

uint8_t next_character() {
  LoaderState& s = state();
  const int shown = read_markup(next_text_byte());
  if (shown != kEndReport) return static_cast<uint8_t>(shown);
  s.text_index = 65535;
  s.text_ran_out = false;
  return ' ';
}

}  // namespace loader
