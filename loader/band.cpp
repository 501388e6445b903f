// The text band: fonts, the glyphs placed in the staging columns, the shift to the left, the
// bounce between the limits and the band composed over the picture.
#include <algorithm>
#include <cstring>

#include "loader/loader.h"

namespace loader {

namespace {

struct FontEntry {
  uint16_t height;  // bytes per glyph
  uint8_t selector;  // 0: a font slot of the program; else the BIOS character table
};
constexpr std::array<FontEntry, 8> kFontTable = {
    {{8, 3}, {14, 2}, {16, 6}, {16, 0}, {16, 6}, {16, 6}, {16, 6}, {16, 6}}};

// The BIOS 8x8 table covers characters 0-127; the upper half is drawn from the 8x16 set by
// taking every other row, so that font 0 shows every character as what it is.
const uint8_t* font_8x8(LoaderState& s) {
  std::memcpy(s.font_8x8.data(), pc::bios_font(3), 128 * 8);
  const uint8_t* tall = pc::bios_font(6);
  for (int ch = 128; ch < 256; ++ch)
    for (int r = 0; r < 8; ++r) s.font_8x8[ch * 8 + r] = tall[ch * 16 + r * 2];
  return s.font_8x8.data();
}

constexpr int colour_index(int style, int y, int x) {
  switch (style) {
    case 0: return 31 - y;
    case 1: return y;
    case 2: return x;
    case 3: return 7 - x;
    case 4: return y + x;
    case 5: return y + 7 - x;
    case 6: return 31 - y + x;
    case 7: return 38 - y - x;
    default: return (y < 16 ? 15 - y : y - 16) + (x < 4 ? 3 - x : x - 4);
  }
}

void place_glyph(LoaderState& s) {
  const uint8_t ch = next_character();

  for (auto& row : s.glyph_cell) row.fill(0);
  const uint8_t* glyph = s.glyph_source + ch * s.font_height;
  int byte = 0;
  for (int j = 0; j < s.glyph_height; ++j) {
    // Rows that a Tv offset pushes below the text frame, and bytes past the glyph that an odd
    // offset with double height would reach, are not drawn.
    const int frame_row = s.top_offset + j;
    if (frame_row > 31 || byte >= s.font_height) break;
    const uint8_t bits = glyph[byte];
    for (int x = 0; x < 8; ++x)
      s.glyph_cell[frame_row + 1][x] = (bits & (0x80 >> x)) ? s.colour_map[frame_row * 8 + x] : 0;
    if (!(s.double_height && frame_row % 2 == 0)) ++byte;
  }
  for (int r = 0; r < kBandRows; ++r) std::memcpy(&s.band_buffer[r][320], s.glyph_cell[r].data(), 8);
  s.pixel_counter = 0;
}

}  // namespace

int colour_count(int style) {
  static constexpr int kCounts[9] = {32, 32, 8, 8, 38, 38, 38, 38, 18};
  return style >= 0 && style <= 8 ? kCounts[style] : 0;
}

void font_setup() {
  LoaderState& s = state();
  const FontEntry font = kFontTable[s.font_number & 7];
  if (font.selector == 0) {
    s.glyph_source = kFontSlots.data() + (s.font_number - 3) * 4096;
  } else if (font.selector == 3) {
    s.glyph_source = font_8x8(s);
  } else {
    s.glyph_source = pc::bios_font(font.selector);
  }
  s.font_height = font.height;
  s.glyph_height = s.double_height ? 2 * font.height : font.height;
  s.top_offset = static_cast<uint16_t>((32 - s.glyph_height) / 2);
  s.row_length = static_cast<uint16_t>(kBandColumns - s.scroll_speed);
}

void scroll_step() {
  LoaderState& s = state();
  if (s.pixel_counter >= 7) place_glyph(s);
  for (auto& row : s.band_buffer) std::memmove(row.data(), row.data() + s.scroll_speed, s.row_length);
  s.pixel_counter = static_cast<uint16_t>(s.pixel_counter + s.scroll_speed);
}

void motion_step() {
  TextBand& b = state().band;
  if (b.motion == 4) return;
  if (b.motion == 0) {
    // The lowest band row never goes past screen row 199, whatever the bottom limit says.
    const uint16_t next = static_cast<uint16_t>(b.band_top + 1);
    if (next >= b.bottom_limit || next > kBandLowestTop) {
      b.motion = 1;
    } else {
      b.band_top = next;
    }
  } else {
    const uint16_t next = static_cast<uint16_t>(b.band_top - 1);
    if (next <= b.top_limit || b.band_top == 0) {
      b.motion = 0;
    } else {
      b.band_top = next;
    }
  }
}

void compose_step() {
  LoaderState& s = state();
  const TextBand& b = s.band;
  const int top = std::min<int>(b.band_top, kBandLowestTop);
  std::memcpy(s.compose.data(), s.picture.data() + top * kWidth, s.compose.size());

  bool shielded[256] = {};
  for (uint16_t c : b.protected_colours)
    if (c < 256) shielded[c] = true;
  // A window past the right edge ends at the edge; one that is empty draws nothing.
  const int left = b.window_left;
  const int right = std::min<int>(b.window_right, kWidth);
  for (int r = 0; r < kBandRows; ++r) {
    const uint8_t* band = s.band_buffer[r].data();
    uint8_t* out = s.compose.data() + r * kWidth;
    for (int x = left; x < right; ++x) {
      const uint8_t p = band[x];
      if (p != 0 && !shielded[out[x]]) out[x] = p;
    }
  }
  wait_vertical_retrace();
  pc::video_copy(pc::graphics_window() + top * kWidth, s.compose.data(), s.compose.size());
}

void fill_colour_map(uint8_t colour) { state().colour_map.fill(colour); }

void build_colour_map(int style, const uint8_t* list) {
  auto& map = state().colour_map;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 8; ++x) map[y * 8 + x] = list[colour_index(style, y, x)];
}

}  // namespace loader
