// The menu program from start to end: the title, the entry keys, the closing sequence, and one
// whole road through a list, a launched program and back.
#include <gtest/gtest.h>

#include "packmenu/tests/helpers.h"

namespace packmenu::testing {
namespace {

constexpr int kEntryRows[3] = {14, 16, 18};
constexpr const char* kEntryTexts[3] = {"View tAVRO Ansi", "View tAVRO VGA", "Exit Menu"};

// The entry drawn in bright white, or 0 when none or more than one is.
int highlighted_entry(const vpc::Machine& m) {
  int found = 0;
  for (int i = 0; i < 3; ++i) {
    const uint8_t attr = attr_at(m, kEntryRows[i], 38);
    if (attr == 0x0F)
      found = found ? -1 : i + 1;
    else if (attr != 0x07)
      return -2;
  }
  return found < 0 ? 0 : found;
}

TEST(Menu, TitleDropsInAndTheEntriesAreDrawnOverIt) {
  auto r = run_menu("");
  const vpc::Machine& m = *r.machine;
  ASSERT_EQ(r.result.ended, vpc::Ended::input);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(cells(m, kEntryRows[i], 38, static_cast<int>(std::string(kEntryTexts[i]).size())),
              kEntryTexts[i]);
  EXPECT_EQ(highlighted_entry(m), 1);
  // Apart from the entries, the screen is the title picture cell for cell.
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const bool entry = (row == 14 || row == 16 || row == 18) && col >= 38 && col < 38 + 15;
      if (entry) continue;
      ASSERT_EQ(page_word(m, 0, (row - 1) * 80 + col - 1),
                picture_word(title_picture, (row - 1) * 80 + col - 1))
          << row << "," << col;
    }
  }
  EXPECT_TRUE(m.vga().cursor_hidden());
  // The pages behind page 0 are blank for the squeezed views.
  for (std::size_t i = 4000; i < 0x8000; ++i) ASSERT_EQ(m.vga().text[i], 0) << i;
}

TEST(Menu, KeysMoveTheHighlight) {
  // The keys are all typed before the title has dropped in: none is lost.
  const struct {
    const char* keys;
    int entry;
  } cases[] = {
      {"down", 2},  {"down down", 3},  {"down down down", 1}, {"up", 3},
      {"up up", 2}, {"pgdn", 3},       {"pgdn pgup", 1},      {"down pgup", 1},
      {"enter", 1}, {"down enter", 2}, {"f1 home end", 1},    {"'x' tab", 1},
  };
  for (const auto& c : cases) {
    auto r = run_menu(c.keys);
    EXPECT_EQ(r.result.ended, vpc::Ended::input) << c.keys;
    EXPECT_EQ(highlighted_entry(*r.machine), c.entry) << c.keys;
    EXPECT_EQ(char_at(*r.machine, 1, 1), title_picture[0]) << c.keys << ": no list was opened";
  }
}

TEST(Menu, QuitKeysCloseToABlankPageWithTheCursorShown) {
  for (const char* keys : {"'q'", "'Q'", "esc", "pgdn space", "down down space"}) {
    SCOPED_TRACE(keys);
    auto r = run_menu(keys);
    const vpc::Machine& m = *r.machine;
    ASSERT_EQ(r.result.ended, vpc::Ended::exit);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(page_word(m, 0, i), 0) << i;
    EXPECT_FALSE(m.vga().cursor_hidden());
    EXPECT_EQ(m.vga().crtc[0x09], 15);
    // The cursor stays behind "Exit Menu", where the last entry left it.
    EXPECT_EQ(m.cursor_row(), 17);
    EXPECT_EQ(m.cursor_column(), 37 + 9);
    EXPECT_TRUE(m.vectors().restored());
  }
}

// Starts the menu over a screen whose cell under the cursor is white on blue.
int blue_start(std::string_view) {
  pc::dos_resize_memory(0x100);
  pc::text_memory()[1] = 0x9E;  // blink, blue background, yellow: only the background counts
  const uint8_t tail[] = {0, '\r'};
  pc::dos_exec("PACKMENU.EXE", tail);
  return 0;
}

TEST(Menu, TextKeepsTheBackgroundFoundAtStart) {
  auto r = vpc::testing::run_program(programs({{"START.EXE", &blue_start, 0x100}}), "START.EXE", "down");
  EXPECT_EQ(attr_at(*r.machine, 14, 38), 0x17);
  EXPECT_EQ(attr_at(*r.machine, 16, 38), 0x1F);
  EXPECT_EQ(attr_at(*r.machine, 18, 38), 0x17);
}

// A stand-in for a program of the pack: notes where it finds the cursor and says it ran.
vpc::ProgramMain stand_in(int& started_at_row) {
  return [&started_at_row](std::string_view) {
    started_at_row = pc::bios_cursor().row;
    pc::stdout_write("APPGEN ran\n");
    return 0;
  };
}

TEST(Menu, WholeRoadThroughTheVgaListAndBack) {
  vpc::testing::TempDir dir;
  // The demo pack's kind of file: marked as standing for the built-in program.
  dir.write("APPGEN.EXE", "MZ ARTPACK-BUILTIN:APPGEN.EXE");
  std::vector<std::string> execs;
  int started_at_row = -1;
  auto adjust = [&execs](vpc::MachineConfig& c) {
    c.trace = [&execs](const vpc::TraceEvent& e) {
      if (e.event == "exec") execs.push_back(std::get<std::string>(e.fields[0].second));
    };
  };
  const std::string road = "down space enter wait:2s 'x' wait:3s";
  // Midway: back in the list after the prompt, with the program's name highlighted again.
  auto mid = run_menu(road, dir.str(), adjust, {{"APPGEN.EXE", stand_in(started_at_row), 0x1000}});
  ASSERT_EQ(mid.result.ended, vpc::Ended::input);
  EXPECT_EQ(execs, (std::vector<std::string>{"C:\\COMMAND.COM /c APPGEN.EXE", "APPGEN.EXE"}));
  EXPECT_EQ(started_at_row, 0);  // the screen was cleared for it
  EXPECT_EQ(cells(*mid.machine, 14, 38, 10), "APPGEN.EXE");
  EXPECT_EQ(attr_at(*mid.machine, 14, 38), 0x0B);
  EXPECT_EQ(char_at(*mid.machine, 2, 14), vga_list_picture[2 * (80 + 13)]);
  EXPECT_EQ(mid.machine->vga().display_start(), 0u);

  execs.clear();
  auto full = run_menu(road + " esc wait:3s 'q'", dir.str(), adjust, {{"APPGEN.EXE", stand_in(started_at_row), 0x1000}});
  const vpc::Machine& m = *full.machine;
  ASSERT_EQ(full.result.ended, vpc::Ended::exit);
  EXPECT_EQ(execs.size(), 2u);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(page_word(m, 0, i), 0) << i;
  EXPECT_FALSE(m.vga().cursor_hidden());
  EXPECT_EQ(m.vga().crtc[0x09], 15);
  EXPECT_EQ(m.vga().display_start(), 0u);
  EXPECT_TRUE(m.key_buffer().empty());
}

TEST(Menu, ListReturnsToTheTitleWithItsEntryStillHighlighted) {
  for (const char* keys : {"down space esc", "space 'q'"}) {
    SCOPED_TRACE(keys);
    auto r = run_menu(keys);
    EXPECT_EQ(highlighted_entry(*r.machine), std::string(keys).rfind("down", 0) == 0 ? 2 : 1);
    EXPECT_EQ(char_at(*r.machine, 2, 2), title_picture[2 * 81]);
    EXPECT_EQ(r.machine->vga().display_start(), 0u);
  }
}

TEST(Menu, CtrlCAtAKeyCheckEndsTheProgramWithItsHooksBack) {
  // Esc leaves the list through a transition that checks for keys: DOS finds the Ctrl+C there.
  auto r = run_menu("space wait:2s esc ctrl-c");
  ASSERT_EQ(r.result.ended, vpc::Ended::exit);
  EXPECT_EQ(r.result.exit_status, 0);
  EXPECT_TRUE(r.machine->vectors().restored());
  EXPECT_TRUE(r.machine->key_buffer().keys().empty());
}

}  // namespace
}  // namespace packmenu::testing
