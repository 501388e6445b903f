// The video BIOS in the CGA's graphics modes (04h-06h): pixels, characters and scrolling in the
// two banks of scan lines at B8000h, and the colour palette of AH=0Bh.
#pragma once

#include <cstdint>

namespace vpc {
class Board;
}

namespace vpc::bios {

// True in 04h-06h (or any mode the CRTC addresses as the CGA did).
bool cga_graphics(const Board& m);

void cga_write_pixel(Board& m, int x, int y, uint8_t colour);  // bit 7: XOR
uint8_t cga_read_pixel(Board& m, int x, int y);
void cga_draw_glyph(Board& m, int row, int column, uint8_t ch, uint8_t colour);
void cga_scroll(Board& m, bool up, int lines, uint8_t fill, int top, int left, int bottom, int right);

// AH=0Bh: BH=0 the background (and border) colour, bit 4 the bright palette in 04h/05h; BH=1
// the palette of 04h/05h (0 green, red, brown; 1 cyan, magenta, white). In text modes, the border.
void colour_palette(Board& m, uint8_t which, uint8_t value);

}  // namespace vpc::bios
