/*
 * Turns 24-bit colours into the SGR parameters a terminal can show. choose_colour_depth() settles
 * the depth from the environment and terminfo, and append_colour() then writes each colour exactly
 * or as its nearest palette entry. It adds parameters only, so the caller supplies the escape
 * sequence around them.
 */
#include "frontends/terminal/colour.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace terminal {

namespace {

constexpr std::array<uint32_t, 16> kPcColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// The PC palette has blue in bit 0 and red in bit 2, ANSI the reverse: PC 1 (blue) becomes ANSI 4.
// The mapping is its own inverse.
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

int red(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
int green(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int blue(uint32_t c) { return static_cast<int>(c & 0xFF); }

// A distance that weighs the channels roughly as the eye does, so that dark blues and greys
// do not swap places.
int distance(uint32_t a, uint32_t b) {
  const int dr = red(a) - red(b), dg = green(a) - green(b), db = blue(a) - blue(b);
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

int nearest_level(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
  }
  return best;
}

void append_number(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

ColourDepth choose_colour_depth(const char* term, const char* colorterm, int terminfo_colours,
                                int terminfo_rgb) {
  const std::string_view ct = colorterm ? colorterm : "";
  const std::string_view t = term ? term : "";
  // An explicit sign of 24-bit colour outranks terminfo's colour count. A negative count falls
  // through to the name tests, while 0 to 7 means no colour.
  if (ct == "truecolor" || ct == "24bit" || terminfo_rgb > 0) return ColourDepth::truecolor;
  if (terminfo_colours >= 256) return ColourDepth::indexed256;
  if (terminfo_colours >= 16) return ColourDepth::basic16;
  if (terminfo_colours >= 8) return ColourDepth::basic8;
  if (terminfo_colours >= 0) return ColourDepth::none;
  // No description of the terminal: go by its name.
  if (t.find("256color") != std::string_view::npos) return ColourDepth::indexed256;
  if (t.find("direct") != std::string_view::npos) return ColourDepth::truecolor;
  if (t == "linux" || t.substr(0, 5) == "linux" || t == "ansi" || t == "cons25") return ColourDepth::basic8;
  return ColourDepth::basic16;
}

// Compares the best colour of the 6 x 6 x 6 cube with the best grey; the cube wins a tie. 0x808080
// gives cube entry 102 (level 135) and grey step 12 (level 128, exact), so the result is 244.
int nearest_256(uint32_t rgb) {
  const int r = nearest_level(red(rgb)), g = nearest_level(green(rgb)), b = nearest_level(blue(rgb));
  const int cube = 16 + 36 * r + 6 * g + b;
  const uint32_t cube_rgb =
      static_cast<uint32_t>(kCubeLevels[r] << 16 | kCubeLevels[g] << 8 | kCubeLevels[b]);
  const int average = (red(rgb) + green(rgb) + blue(rgb)) / 3;
  int step = (average - 8 + 5) / 10;  // grey ramp: 8, 18, ..., 238
  if (step < 0) step = 0;
  if (step > 23) step = 23;
  const int level = 8 + 10 * step;
  const uint32_t grey = static_cast<uint32_t>(level << 16 | level << 8 | level);
  return distance(rgb, grey) < distance(rgb, cube_rgb) ? 232 + step : cube;
}

int nearest_16(uint32_t rgb) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (distance(rgb, kPcColours[i]) < distance(rgb, kPcColours[best])) best = i;
  }
  return best;
}

// Bit 3, the bright half, is the same in both numberings and passes through.
int pc_to_ansi(int c) { return kPcToAnsi[c & 7] + (c & 8); }
uint32_t pc_colour(int c) { return kPcColours[c & 15]; }

// With eight colours append_colour() drops the bright bit, so bold has to stand for it.
bool needs_bold(ColourDepth depth, uint32_t fg) {
  return depth == ColourDepth::basic8 && fg != kDefaultColour && nearest_16(fg) >= 8;
}

void append_colour(std::string& out, ColourDepth depth, uint32_t rgb, bool background) {
  if (rgb == kDefaultColour || depth == ColourDepth::none) {
    out += background ? "49" : "39";
    return;
  }
  switch (depth) {
    case ColourDepth::truecolor:
      out += background ? "48;2;" : "38;2;";
      append_number(out, red(rgb));
      out += ';';
      append_number(out, green(rgb));
      out += ';';
      append_number(out, blue(rgb));
      return;
    case ColourDepth::indexed256:
      out += background ? "48;5;" : "38;5;";
      append_number(out, nearest_256(rgb));
      return;
    case ColourDepth::basic16: {
      const int ansi = pc_to_ansi(nearest_16(rgb));
      // Bright colours have their own ranges: 0xFF5555 is PC 12 and ANSI 9, written as 91 for text
      // or 101 for background.
      append_number(out, (ansi >= 8 ? (background ? 100 : 90) : (background ? 40 : 30)) + (ansi & 7));
      return;
    }
    case ColourDepth::basic8: {
      const int ansi = pc_to_ansi(nearest_16(rgb)) & 7;
      append_number(out, (background ? 40 : 30) + ansi);
      return;
    }
    case ColourDepth::none: return;
  }
}

}  // namespace terminal
