// The colours a terminal can show, and the nearest of them to a colour of the VGA.
#pragma once

#include <cstdint>
#include <string>

namespace terminal {

enum class ColourDepth {
  none,        // no colour: reverse video where the background is the brighter
  basic8,      // SGR 30-37/40-47, bright foregrounds through bold
  basic16,     // SGR 30-37/90-97 and 40-47/100-107
  indexed256,  // the xterm 256-colour palette
  truecolor,   // 24-bit SGR 38;2 and 48;2
};

// What the terminal says of itself: COLORTERM, TERM and, where the terminal description was
// found, its colour count and RGB flag (negative when unknown).
ColourDepth choose_colour_depth(const char* term, const char* colorterm, int terminfo_colours,
                                int terminfo_rgb);

// The same, asked of this process's environment and the terminal description of TERM.
ColourDepth detect_colour_depth();

// A colour 0xRRGGBB, or the terminal's own default colour.
constexpr uint32_t kDefaultColour = 0xFF000000u;

// Appends the SGR parameters (without ESC [ and m) that set this foreground or background.
// For basic8 a bright foreground also needs `bold`, which the caller tracks.
void append_colour(std::string& out, ColourDepth depth, uint32_t rgb, bool background);
bool needs_bold(ColourDepth depth, uint32_t fg);

// Nearest entries: of the xterm palette's colour cube and grey ramp (16-255; 0-15 are left out
// because every terminal lets its user change them), and of the 16 colours of the PC in PC order.
int nearest_256(uint32_t rgb);
int nearest_16(uint32_t rgb);
// The 16-colour terminal index (ANSI order) of PC colour c.
int pc_to_ansi(int c);
uint32_t pc_colour(int c);  // the VGA BIOS's default RGB for PC colour c

}  // namespace terminal
