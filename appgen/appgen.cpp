// The top level of the application generator: the endless main loop, the colour flash, the menu
// with its moving marker, and the key prompts shown after an entry.
#include "appgen/appgen.h"
#include "platform/run_state.h"

#include "appgen/content.h"

namespace appgen {

namespace {

// What the program keeps of its memory block; the rest is left to the module player.
constexpr uint16_t kProgramParagraphs = 0x0800;

constexpr int kFirstEntryRow = 11;
constexpr int kLastEntryRow = 16;
constexpr int kMarkerColumn = 46;
constexpr int kPromptRow = 24;

void draw_marker(int s) {
  pc::direct_goto(kMarkerColumn, s);
  pc::direct_set_colour(11);
  pc::direct_write("\xB2");
}

// Every entry row is blanked, not only the marked one, so the marker can never stand twice.
void erase_marker() {
  for (int row = kFirstEntryRow; row <= kLastEntryRow; ++row) {
    pc::direct_goto(kMarkerColumn, row);
    pc::stdout_write(" ");
  }
  pc::direct_goto(1, kPromptRow);
  pc::stdout_write(" ");
}

[[noreturn]] void main_loop() {
  for (;;) {
    explode();
    menu();
    selector();
    pc::direct_clear();
    explode();
  }
}

}  // namespace

AppgenState& state() { return pc::run_state<AppgenState>(); }

void explode() {
  pc::stdout_write(
      "\x1B[2J\x1B[41m\x1B[2J\x1B[42m\x1B[2J\x1B[43m\x1B[2J\x1B[44m\x1B[2J\x1B[45m\x1B[2J\x1B[46m\x1B[2J"
      "\x1B[47m\x1B[2J\x1B[48m\x1B[2J\x1B[49m\x1B[2J\x1B[40m\x1B[2J\x1B[41m\x1B[2J\x1B[42m\x1B[2J"
      "\x1B[43m\x1B[2J\x1B[44m\x1B[2J\x1B[45m\x1B[2J\x1B[46m\x1B[2J\x1B[46m\x1B[2J\x1B[46m\x1B[0;1m\x1B[2J");
}

void menu() {
  for (std::string_view piece : kMenuPieces) pc::stdout_write(piece);
}

char onek() {
  char ch = static_cast<char>(pc::dos_read_key());
  if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 0x20);
  return ch;
}

void selector() {
  int s = kFirstEntryRow;
  char choice = '1';
  char move;
  draw_marker(s);
  do {
    pc::direct_goto(1, kPromptRow);
    move = onek();
    if (move == 'H') {
      --choice;
      erase_marker();
      --s;
      if (s < kFirstEntryRow) {
        s = kLastEntryRow;
        choice = '6';
      }
      draw_marker(s);
    }
    if (move == 'P') {
      ++choice;
      erase_marker();
      ++s;
      if (s > kLastEntryRow) {
        s = kFirstEntryRow;
        choice = '1';
      }
      draw_marker(s);
    }
  } while (move != ' ');

  switch (choice) {
    case '1': ansi_app(choice); crpause(); break;
    case '2': vga_app(choice); crpause(); break;
    case '3': courier_app(choice); crpause(); break;
    case '4': distsite_app(choice); crpause(); break;
    case '5': app_info(); pause(); break;
    case '6': exit_app();
    default: break;
  }
}

void pause() {
  pc::direct_set_colour(5);
  pc::stdout_write("\n\r");
  pc::direct_write("-Hit A Key-");
  pc::dos_read_key();
}

void crpause() {
  char temp[2];
  pc::direct_set_colour(5);
  pc::stdout_write("\n\r");
  pc::direct_write("-Hit A Key-");
  // The file name's line end is still waiting in the input; this takes it away.
  line_read(temp, 2);
  pc::dos_read_key();
}

}  // namespace appgen

int appgen_main(std::string_view) {
  using namespace appgen;
  pc::dos_resize_memory(kProgramParagraphs);
  pc::console_startup(false);
  main_loop();
}
