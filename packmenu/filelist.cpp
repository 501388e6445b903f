// The file lists: a seven-row window over the current directory's *.ANS or *.EXE files, and the
// launcher that shows or runs the chosen one through the command interpreter.
#include <cstring>
#include <string>

#include "packmenu/packmenu.h"

namespace packmenu {

namespace {

// What differs between the two lists, so that file_list() and launch() never test the kind. leave
// is the transition that brings the title back when the list closes.
struct ListProperties {
  std::string_view pattern;
  const ScreenPicture* background;
  std::string_view command_prefix;  // the command is this followed by the name
  void (*leave)(const ScreenPicture&);
};

const ListProperties& properties(ListKind kind) {
  static const ListProperties kAnsi{"*.ANS", &ansi_list_picture, "type ", &slide_from_right};
  static const ListProperties kVga{"*.EXE", &vga_list_picture, "", &rise_from_bottom};
  return kind == ListKind::ansi ? kAnsi : kVga;
}

constexpr int kWindowRows = 7;
constexpr int kWindowColumn = 38;
constexpr int kWindowTopRow = 14;

// Goes through the interpreter because type is one of its built-in commands, with no program file
// of its own. The screen is cleared first, so the caller has to redraw its list afterwards.
void launch(const ListProperties& list, const char* selected_name) {
  std::string command(list.command_prefix);
  command += selected_name;
  pc::direct_clear();
  const std::string comspec = pc::dos_environment("COMSPEC");
  std::array<uint8_t, 128> tail{};
  // Without an interpreter, or with a tail DOS cannot hold, nothing runs; the prompt follows.
  if (!comspec.empty() && build_command_tail(command, pc::dos_switch_char(), tail)) {
    pc::dos_exec(comspec, tail.data());
  }
}

}  // namespace

// The length byte counts the switch, the letter, the blank and the command, but not itself or the
// CR. For "type A.ANS", 10 characters, it is 13 and the CR lands in byte 14. The longest command
// that fits has 123 characters.
bool build_command_tail(std::string_view command, uint8_t switch_char, std::array<uint8_t, 128>& tail) {
  const std::size_t length = command.size() + 3;
  if (length + 2 > tail.size()) return false;
  tail[0] = static_cast<uint8_t>(length);
  tail[1] = switch_char;
  tail[2] = 'c';
  tail[3] = ' ';
  std::memcpy(&tail[4], command.data(), command.size());
  tail[1 + length] = '\r';
  return true;
}

int16_t count_files(std::string_view pattern) {
  pc::FindRecord record{};
  pc::dos_set_dta(&record);
  int16_t count = 0;
  for (bool found = pc::dos_find_first(pattern, 0); found; found = pc::dos_find_next()) ++count;
  return count;
}

uint8_t next_colour() {
  PackState& s = state();
  // The product wraps modulo 2^32. From the initial state 1 it becomes 22695478, whose bits 16 to
  // 30 give 346; 346 % 15 is 1, so the first colour is 2. Adding 1 keeps out 0, black.
  s.random_state = s.random_state * 22695477u + 1u;
  const uint16_t value = static_cast<uint16_t>((s.random_state >> 16) & 0x7FFF);
  return static_cast<uint8_t>(value % 15 + 1);
}

void hit_a_key() {
  // Drops one key left from before, which would otherwise end the prompt after its first pass.
  if (pc::dos_key_waiting()) pc::dos_read_key();
  pc::direct_write("\r");
  constexpr std::string_view kPrompt = "Hit a key...";
  do {
    for (char c : kPrompt) {
      pc::direct_set_colour(next_colour());
      pc::direct_write(std::string_view(&c, 1));
    }
    pc::direct_write("\r");
  } while (!pc::dos_key_waiting());
  pc::dos_read_key();
}

void file_list(ListKind kind) {
  const ListProperties& list = properties(kind);
  set_cell_height(2);
  copy_picture(*list.background, 0);
  unfold();
  const int16_t file_count = count_files(list.pattern);
  int16_t top_index = 1;
  int16_t highlight_row = 1;
  char selected_name[13] = {};
  pc::FindRecord record{};

  for (;;) {
    // count_files() left the transfer area on its own local record, which is gone by now, so it
    // must be set again before searching.
    pc::dos_set_dta(&record);
    bool found = pc::dos_find_first(list.pattern, 0);
    int16_t first = top_index;
    // Keeps the window full at the end of the list: with 10 files and top_index 6, first becomes 4
    // and the rows show files 4 to 10. With fewer than 7 files it falls below 1 and nothing is
    // skipped.
    if (file_count - 6 <= top_index) first = static_cast<int16_t>(file_count - 6);
    for (; first > 1 && found; --first) found = pc::dos_find_next();
    for (int row = 1; row <= kWindowRows && found; ++row) {
      pc::direct_goto(kWindowColumn, kWindowTopRow - 1 + row);
      if (row == highlight_row) {
        pc::direct_set_colour(11);
        std::memcpy(selected_name, record.name, sizeof selected_name);
        selected_name[12] = 0;
      } else {
        pc::direct_set_colour(3);
      }
      // The blanks wipe the rest of a longer name drawn here before: A.ANS has 5 characters, the
      // longest 8.3 name 12.
      pc::direct_write(std::string(record.name) + "         ");
      found = pc::dos_find_next();
    }

    const uint8_t key = read_folded_key();
    if (key == 0) {
      switch (pc::dos_read_key()) {
        case 72:
          if (highlight_row > 1)
            --highlight_row;
          else if (top_index > 1)
            --top_index;
          break;
        case 73:
          if (top_index >= 8) {
            top_index = static_cast<int16_t>(top_index - 7);
          } else {
            top_index = 1;
            highlight_row = 1;
          }
          break;
        case 80:
          if (highlight_row < 7)
            ++highlight_row;
          else if (file_count - 7 >= top_index)
            ++top_index;
          break;
        case 81:
          if (top_index + 7 <= file_count) {
            top_index = static_cast<int16_t>(top_index + 7);
          } else {
            top_index = file_count;
            highlight_row = 7;
          }
          break;
        default: break;
      }
    }
    // An empty list has no name to act on: Enter and space do nothing there.
    if ((key == 13 || key == ' ') && selected_name[0] != 0) {
      launch(list, selected_name);
      hit_a_key();
      // The launched program has overwritten page 0, so the background is brought back here and
      // the names follow at the top of the loop.
      fold();
      slide_from_left(*list.background);
    }
    if (key == 'q' || key == 27) break;
  }
  list.leave(title_picture);
}

}  // namespace packmenu
