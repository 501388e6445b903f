// The video BIOS's own routines, shared by the built-in programs' calls (pc.h) and the INT 10h
// service for guests: cursor and pages, characters in text and graphics modes, scrolling,
// pixels. Positions are in character cells of the current mode (its columns and rows as the BIOS
// data area holds them); a page is a text page, graphics modes have page 0 only.
#pragma once

#include <cstdint>

namespace vpc {
class Machine;
}

namespace vpc::bios {

int columns(const Machine& m);
int rows(const Machine& m);
uint8_t active_page(const Machine& m);
bool graphics_mode(const Machine& m);

void set_cursor_shape(Machine& m, uint8_t start, uint8_t end);
void set_cursor_position(Machine& m, uint8_t page, int row, int column);
int cursor_row(const Machine& m, uint8_t page);
int cursor_column(const Machine& m, uint8_t page);
void select_page(Machine& m, uint8_t page);

// AH=09h (attribute given) and AH=0Ah (attribute kept): `count` characters from the cursor on,
// the cursor left where it is. In graphics modes `attribute` is the colour (bit 7: XOR, in the
// 16-colour modes).
void write_characters(Machine& m, uint8_t page, uint8_t ch, uint8_t attribute, bool keep_attribute,
                      unsigned count);
// AH=08h: attribute << 8 | character at the page's cursor; in graphics modes the character
// whose pattern the cell shows (0 where none), attribute 0.
uint16_t read_character(Machine& m, uint8_t page);
// AH=0Eh: one character as a terminal shows it (bell, backspace, line feed, carriage return),
// wrapping and scrolling the page; `colour` is the foreground in graphics modes.
void teletype(Machine& m, uint8_t page, uint8_t ch, uint8_t colour);
// AH=06h / 07h on the active page: lines 0 (or more than the window holds) clears the window.
void scroll(Machine& m, bool up, int lines, uint8_t attribute, int top, int left, int bottom, int right);

void write_pixel(Machine& m, int x, int y, uint8_t colour);  // AH=0Ch, bit 7 XOR in 16 colours
uint8_t read_pixel(Machine& m, int x, int y);                // AH=0Dh

// A character cell of a graphics mode drawn from the mode's font: set dots in `colour`, the
// others in 0, or XOR onto the picture.
void draw_glyph(Machine& m, int row, int column, uint8_t ch, uint8_t colour);

}  // namespace vpc::bios
