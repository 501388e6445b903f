// The video BIOS's pixels, characters and scrolling in the 256-colour SVGA modes: the card's
// memory a byte a pixel, characters 8x16 in rows of 16 lines. The direct-colour modes have
// none of these (as the BIOSes of the period), and are left as they are.
#pragma once

#include <cstdint>

namespace vpc {
class Board;
}

namespace vpc::bios {

bool svga_graphics(const Board& m);  // an SVGA mode is set
void svga_write_pixel(Board& m, int x, int y, uint8_t colour);  // bit 7: XOR
uint8_t svga_read_pixel(Board& m, int x, int y);
void svga_draw_glyph(Board& m, int row, int column, uint8_t ch, uint8_t colour);
void svga_scroll(Board& m, bool up, int lines, uint8_t fill, int top, int left, int bottom, int right);

}  // namespace vpc::bios
