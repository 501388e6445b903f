// The pack menu: the title and its menu, the file lists with their launcher, the text screen
// effects and the three built-in pictures.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/pc.h"

namespace packmenu {

// An 80x25 text screen, cell (r, j) at byte 160r + 2j: character, then attribute. The same
// layout as one 4,000-byte page of the colour text window.
using ScreenPicture = std::array<uint8_t, 4000>;

extern const ScreenPicture title_picture;
extern const ScreenPicture ansi_list_picture;
extern const ScreenPicture vga_list_picture;

enum class ListKind { ansi, vga };

// Everything one run of the program keeps between its routines.
struct PackState {
  uint8_t menu_choice = 1;
  uint32_t random_state = 1;  // the colour generator of the key prompt, never seeded
  pc::Vector saved_vectors[4]{};
};

// The state of the running menu (platform/run_state.h); a menu started from a menu's own list has
// its own.
PackState& state();

// ---- text screen effects ----
void clear_page(int16_t page);
void put_cell_synced(uint16_t offset, uint16_t cell);
void copy_picture(const ScreenPicture& picture, int16_t page);
void set_display_start(int16_t start);
void set_line_offset(uint8_t value);
void set_cell_height(uint8_t value);
void busy_wait(int16_t n);
void hide_cursor();
void show_cursor();

void drop_from_top(const ScreenPicture& picture);
void unfold();
void fold();
void rise_from_bottom(const ScreenPicture& picture);
void slide_from_left(const ScreenPicture& picture);
void slide_from_right(const ScreenPicture& picture);

// ---- menu, lists, launcher ----
void main_menu();
void file_list(ListKind kind);
int16_t count_files(std::string_view pattern);
void hit_a_key();
uint8_t next_colour();  // 1-15 from the generator

// Reads one key without echo, folded to lower case (extended keys come as 0, then the scan code).
uint8_t read_folded_key();

// DOS's command tail for "<switch>c <command>": length byte, text, CR. False when it would not
// fit in the 128 bytes DOS gives a tail.
bool build_command_tail(std::string_view command, uint8_t switch_char, std::array<uint8_t, 128>& tail);

}  // namespace packmenu

int packmenu_main(std::string_view command_tail);
