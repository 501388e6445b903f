// The menu program: start-up, the title with its three entries, and the closing sequence.
#include "packmenu/packmenu.h"

#include "packmenu/menu_texts.h"
#include "platform/run_state.h"

namespace packmenu {

namespace {

// What the program needs of its DOS memory block; the rest goes back for the programs it runs.
constexpr uint16_t kProgramParagraphs = 0x0800;

struct MenuEntry {
  std::string_view text;
  int column, row;
};
const MenuEntry kEntries[3] = {
    {kAnsiEntry, 38, 14},
    {kVgaEntry, 38, 16},
    {kExitEntry, 38, 18},
};

// The run-time library's own hooks (divide error, overflow, print screen, invalid opcode), set
// at start and put back at the end. None of them is ever expected to fire.
constexpr uint8_t kRuntimeVectors[4] = {0x00, 0x04, 0x05, 0x06};

void unhook_runtime_vectors(const PackState& s) {
  for (int i = 0; i < 4; ++i) pc::dos_set_vector(kRuntimeVectors[i], s.saved_vectors[i]);
}

// Every way out puts the hooks back first: DOS does not, and would leave them pointing into
// memory that the next program gets. The handlers have the state of the run that hooked them: a
// program the menu started may be running when they are called.
[[noreturn]] void leave(const PackState& s, uint8_t status) {
  unhook_runtime_vectors(s);
  pc::dos_exit(status);
}

void runtime_fault(void* s) {
  pc::stdout_write("Abnormal program termination\n");
  leave(*static_cast<const PackState*>(s), 3);
}

// Ctrl+C at one of DOS's key checks (the transitions, the prompt) ends the program, as the
// default break handler would, but only after the hooks are back.
void break_request(void* s) { leave(*static_cast<const PackState*>(s), 0); }

void hook_runtime_vectors(PackState& s) {
  for (int i = 0; i < 4; ++i) {
    s.saved_vectors[i] = pc::dos_get_vector(kRuntimeVectors[i]);
    pc::dos_set_vector(kRuntimeVectors[i], &runtime_fault, &s);
  }
  pc::dos_set_vector(0x23, &break_request, &s);  // DOS puts 23h back itself when the program ends
}

void draw_entries() {
  for (int i = 0; i < 3; ++i) {
    pc::direct_goto(kEntries[i].column, kEntries[i].row);
    pc::direct_set_colour(state().menu_choice == i + 1 ? 15 : 7);
    pc::direct_write(kEntries[i].text);
  }
}

}  // namespace

PackState& state() { return pc::run_state<PackState>(); }

uint8_t read_folded_key() {
  uint8_t key = pc::dos_read_key();
  if (key >= 'A' && key <= 'Z') key = static_cast<uint8_t>(key - 'A' + 'a');
  return key;
}

void main_menu() {
  PackState& s = state();
  s.menu_choice = 1;
  hide_cursor();
  // Every page must be blank: a short cell height brings the memory behind page 0 into view.
  uint8_t* text = pc::text_memory();
  for (std::size_t i = 0; i < pc::kTextWindowBytes; ++i) text[i] = 0;
  drop_from_top(title_picture);

  for (;;) {
    draw_entries();
    uint8_t key = read_folded_key();
    if (key == 0) {
      switch (pc::dos_read_key()) {
        case 72: s.menu_choice = s.menu_choice == 1 ? 3 : static_cast<uint8_t>(s.menu_choice - 1); break;
        case 80: s.menu_choice = s.menu_choice == 3 ? 1 : static_cast<uint8_t>(s.menu_choice + 1); break;
        case 73: s.menu_choice = 1; break;
        case 81: s.menu_choice = 3; break;
        default: break;
      }
    }
    if (key == ' ') {
      if (s.menu_choice == 1)
        file_list(ListKind::ansi);
      else if (s.menu_choice == 2)
        file_list(ListKind::vga);
      else
        key = 'q';
    }
    if (key == 'q' || key == 27) break;
  }

  clear_page(0);
  set_cell_height(2);
  unfold();
  show_cursor();
}

}  // namespace packmenu

int packmenu_main(std::string_view) {
  using namespace packmenu;
  PackState& s = state();

  pc::dos_resize_memory(kProgramParagraphs);
  hook_runtime_vectors(s);
  pc::console_startup(true);
  main_menu();
  unhook_runtime_vectors(s);
  return 0;
}
