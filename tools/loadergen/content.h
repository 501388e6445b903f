// The intro's content files, read and checked. Every fault is said in the file's own terms:
// a line and column of a text, a pixel of the picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace loadergen {

struct ContentError {
  std::string message;
};

struct Slot {
  uint8_t low = 21, high = 21, delay = 21, mode = 2;
  int line = 0;  // where the effects file sets it, 0 when it keeps the default
};

struct Effects {
  uint8_t start_effect = 2, reveal_effect = 9, exit_effect = 1;
  std::array<Slot, 16> slots{};
  std::array<uint8_t, 64> exit_line{};
  uint8_t exit_key = 0xA7;
};

struct Logo {
  std::vector<uint8_t> block;  // 768 bytes of palette (6-bit levels), then 320 x 200 pixels
  int colours = 0;             // palette entries the picture brings
};

Logo read_logo(const std::string& path);
// A palette that leaves out colours the cycling slots turn is refused.
void check_slots_fit(const Logo& logo, const std::string& logo_path, const Effects& effects,
                     const std::string& effects_path);

std::vector<uint8_t> read_scroll_text(const std::string& path);
Effects read_effects(const std::string& path);

// Font slot 0: a PSF of 8x16 glyphs in code page 437 order, or the console fonts that the
// shipped intro draws on (a code page 866 font completed from a font with a Unicode table).
std::vector<uint8_t> read_font_slot(const std::string& path);
std::vector<uint8_t> console_font_slot(const std::string& own, const std::string& fallback);

// Text in UTF-8 whose characters are those of code page 437; line ends are kept as they are.
struct Cp437Text {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<int, int>> places;  // line and column of each byte
};
Cp437Text read_cp437_text(const std::string& path);

}  // namespace loadergen
