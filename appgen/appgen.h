// The membership application generator: menu, questionnaires, notes and exit screens.
#pragma once

#include <string_view>

#include "platform/pc.h"

namespace appgen {

// What one run of the program keeps beyond a routine's locals: the character that a field read
// looked at and left in the input stream, as the C runtime's ungetc would keep it.
struct AppgenState {
  int pushed_back = -1;
};
AppgenState& state();

// Main loop and menu.
void explode();
void menu();
void selector();
char onek();
void pause();
void crpause();

// Reads from standard input. `limit` is the size of the field, terminator included.
void line_read(char* field, int limit);   // keeps the LF when it fits
void field_read(char* field, int limit);  // leaves the LF in the stream

// The questionnaires; `choice` is the menu digit.
void header(char choice);
void ansi_app(char choice);
void vga_app(char choice);
void courier_app(char choice);
void distsite_app(char choice);

// Notes and exit screens.
void app_info();
[[noreturn]] void exit_app();

}  // namespace appgen
