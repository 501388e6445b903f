// The video BIOS's own routines, shared by the built-in programs' calls (pc.h) and the INT 10h
// service for guests: cursor and pages, characters in text and graphics modes, scrolling,
// pixels. Positions are in character cells of the current mode (its columns and rows as the BIOS
// data area holds them); a page is a text page, graphics modes have page 0 only.
#pragma once

#include <cstdint>

namespace vpc {
class Board;
}

namespace vpc::bios {

// INT 10h AH=00h: the mode set, the data area and the character set vectors made to match (bit
// 7 of the mode keeps the memory); a mode this adapter does not have changes nothing.
void set_mode(Board& m, uint8_t mode);
// Page 0's cursor, 0-based, the CRTC's cursor location following it.
void set_cursor(Board& m, int row, int column);
// One character cell of page 0; in graphics modes, the character drawn in `attr` as the colour.
void put_cell(Board& m, int row, int column, uint8_t ch, uint8_t attr);
// A window of page 0 scrolled up (lines 0 clears it), bounded by the text window.
void scroll_up(Board& m, int lines, uint8_t attr, int top, int left, int bottom, int right);
void beep(Board& m);  // channel 2 at about 896 Hz for a quarter of a second

int columns(const Board& m);
int rows(const Board& m);
uint8_t active_page(const Board& m);
bool graphics_mode(const Board& m);

void set_cursor_shape(Board& m, uint8_t start, uint8_t end);
void set_cursor_position(Board& m, uint8_t page, int row, int column);
int cursor_row(const Board& m, uint8_t page);
int cursor_column(const Board& m, uint8_t page);
void select_page(Board& m, uint8_t page);

// AH=09h (attribute given) and AH=0Ah (attribute kept): `count` characters from the cursor on,
// the cursor left where it is. In graphics modes `attribute` is the colour (bit 7: XOR, in the
// 16-colour modes).
void write_characters(Board& m, uint8_t page, uint8_t ch, uint8_t attribute, bool keep_attribute,
                      unsigned count);
// AH=08h: attribute << 8 | character at the page's cursor; in graphics modes the character
// whose pattern the cell shows (0 where none), attribute 0.
uint16_t read_character(Board& m, uint8_t page);
// AH=0Eh: one character as a terminal shows it (bell, backspace, line feed, carriage return),
// wrapping and scrolling the page; `colour` is the foreground in graphics modes.
void teletype(Board& m, uint8_t page, uint8_t ch, uint8_t colour);
// AH=06h / 07h on the active page: lines 0 (or more than the window holds) clears the window.
void scroll(Board& m, bool up, int lines, uint8_t attribute, int top, int left, int bottom, int right);

void write_pixel(Board& m, int x, int y, uint8_t colour);  // AH=0Ch, bit 7 XOR in 16 colours
uint8_t read_pixel(Board& m, int x, int y);                // AH=0Dh

// A character cell of a graphics mode drawn from the mode's font: set dots in `colour`, the
// others in 0, or XOR onto the picture.
void draw_glyph(Board& m, int row, int column, uint8_t ch, uint8_t colour);

}  // namespace vpc::bios
