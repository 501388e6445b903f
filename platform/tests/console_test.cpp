// The console device (ANSI sequences as the DOS driver takes them) and direct output.
#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

using vpc::testing::attr_at;
using vpc::testing::char_at;
using vpc::testing::run_program;

std::string g_bytes;

int console_program(std::string_view) {
  pc::dos_write(1, g_bytes.data(), static_cast<int>(g_bytes.size()));
  return 0;
}

struct ConsoleCase {
  const char* name;
  std::string bytes;
  int row, column;     // where a cell is checked (1-based)
  char ch;             // expected character there
  int attr;            // expected attribute there, or -1
  int cursor_row = 0;  // expected cursor afterwards, when not 0
  int cursor_column = 0;
};

class Console : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(Console, Sequence) {
  const ConsoleCase& c = GetParam();
  g_bytes = c.bytes;
  auto run = run_program({{"T.EXE", &console_program}}, "T.EXE");
  EXPECT_EQ(static_cast<char>(char_at(*run.machine, c.row, c.column)), c.ch);
  if (c.attr >= 0) {
    EXPECT_EQ(attr_at(*run.machine, c.row, c.column), c.attr);
  }
  if (c.cursor_row) {
    EXPECT_EQ(run.machine->cursor_row() + 1, c.cursor_row);
    EXPECT_EQ(run.machine->cursor_column() + 1, c.cursor_column);
  }
}

const std::string k80(80, 'A');

INSTANTIATE_TEST_SUITE_P(
    Ansi, Console,
    ::testing::Values(
        ConsoleCase{"ClearAndHome", "junk\x1b[44m\x1b[2J", 1, 1, ' ', 0x17, 1, 1},
        ConsoleCase{"AnyJClearsWholeScreen", "\x1b[3;3Hx\x1b[1J", 3, 3, ' ', 0x07, 1, 1},
        ConsoleCase{"Position", "\x1b[5;10Hx", 5, 10, 'x', 0x07, 5, 11},
        ConsoleCase{"PositionDefaultsToHome", "\x1b[7;7H\x1b[Hx", 1, 1, 'x', -1},
        ConsoleCase{"RowPastBottomIgnoredColumnClamped", "\x1b[3;1H\x1b[30;99H", 1, 1, ' ', -1, 3, 80},
        ConsoleCase{"UpStopsAtTop", "\x1b[3;5H\x1b[10A", 1, 1, ' ', -1, 1, 5},
        ConsoleCase{"DownStopsAtBottom", "\x1b[99B", 1, 1, ' ', -1, 25, 1},
        ConsoleCase{"ForwardStopsAtColumn80", "\x1b[255C", 1, 1, ' ', -1, 1, 80},
        ConsoleCase{"BackStopsAtColumn1", "abc\x1b[255D", 1, 1, 'a', -1, 1, 1},
        ConsoleCase{"SaveRestore", "\x1b[3;4H\x1b[s\x1b[10;10Hq\x1b[u*", 3, 4, '*', -1, 3, 5},
        ConsoleCase{"Sgr0", "\x1b[1;31m\x1b[0mx", 1, 1, 'x', 0x07},
        ConsoleCase{"SgrEmptyIsReset", "\x1b[1;31m\x1b[mx", 1, 1, 'x', 0x07},
        ConsoleCase{"Sgr1Bright", "\x1b[1mx", 1, 1, 'x', 0x0F},
        ConsoleCase{"Sgr4BlueForeground", "\x1b[1;4mx", 1, 1, 'x', 0x09},
        ConsoleCase{"Sgr5Blink", "\x1b[5mx", 1, 1, 'x', 0x87},
        ConsoleCase{"Sgr7BlackOnGreyKeepsBrightBlink", "\x1b[1;5;7mx", 1, 1, 'x', 0xF8},
        ConsoleCase{"Sgr8BlackOnBlackKeepsBright", "\x1b[1;44;8mx", 1, 1, 'x', 0x08},
        ConsoleCase{"Sgr3xPcColourOrder", "\x1b[31mx\x1b[34my", 1, 1, 'x', 0x04},
        ConsoleCase{"Sgr4xBackground", "\x1b[33;46mx", 1, 1, 'x', 0x36},
        ConsoleCase{"Sgr48And49ChangeNothing", "\x1b[32;41m\x1b[48m\x1b[49mx", 1, 1, 'x', 0x42},
        ConsoleCase{"SgrOtherValuesChangeNothing", "\x1b[35m\x1b[2;3;22;39;90;107mx", 1, 1, 'x', 0x05},
        ConsoleCase{"ImmediateWrapLeavesBlankLine", k80 + "\r\nB", 3, 1, 'B', -1, 3, 2},
        ConsoleCase{"WrapAtColumn80", k80, 1, 80, 'A', -1, 2, 1},
        ConsoleCase{"WrapOffOverwritesColumn80", "\x1b[7l\x1b[1;79Habc", 1, 80, 'c', -1, 1, 80},
        ConsoleCase{"QuestionAndEqualsIgnored", "\x1b[?7l\x1b[=7h\x1b[1;80Hab", 2, 1, 'b', -1, 2, 2},
        ConsoleCase{"ScrollAtRow25", "top\x1b[25;1HX\n", 24, 1, 'X', -1, 25, 2},
        ConsoleCase{"EraseToEndOfLine", "abcdef\x1b[1;3H\x1b[42m\x1b[K", 1, 6, ' ', 0x27, 1, 3},
        ConsoleCase{"KeyReassignmentDropped", "\x1b[0;68;\"dir\";13pz", 1, 1, 'z', 0x07, 1, 2},
        ConsoleCase{"UnclosedStringEndsAtTheLineEnd", "\x1b[\"abc\r\nz", 2, 1, 'z', -1, 2, 2},
        ConsoleCase{"UnclosedStringEndsAfter128Bytes", "\x1b[\"" + std::string(128, 'q') + "\x1b[2Jz", 1, 1, 'z', -1, 1, 2},
        ConsoleCase{"UnknownFinalDropped", "\x1b[5zy", 1, 1, 'y', -1, 1, 2},
        ConsoleCase{"BackspaceCarriageReturnTab", "ab\bc\rd\tq", 1, 9, 'q', -1, 1, 10},
        ConsoleCase{"LoneEscapeShown", "\x1bx", 1, 2, 'x', -1, 1, 3},
        ConsoleCase{"TabAtColumn80WithoutWrapEnds", "\x1b[7l\x1b[1;80H\tk", 1, 80, 'k', -1, 1, 80},
        ConsoleCase{"TabWrapsFromTheLastStop", "\x1b[1;76H\tk", 2, 1, 'k', -1, 2, 2}),
    [](const ::testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

TEST(Console, CursorReportIsTypedIntoTheKeyboard) {
  g_bytes = "\x1b[12;34H\x1b[6n";
  auto run = run_program({{"T.EXE", &console_program}}, "T.EXE");
  std::string typed;
  for (const auto& k : run.machine->key_buffer().keys()) typed += static_cast<char>(k.ascii);
  EXPECT_EQ(typed, "\x1b[12;34R");
}

TEST(Console, NoSequenceMovesTheCursorOffTheScreen) {
  g_bytes = "\x1b[999;999H\x1b[99999C\x1b[99999B\x1b[0;0H\x1b[99999A\x1b[99999D\x1b[u";
  auto run = run_program({{"T.EXE", &console_program}}, "T.EXE");
  EXPECT_EQ(run.machine->cursor_row(), 0);
  EXPECT_EQ(run.machine->cursor_column(), 0);
}

int direct_program(std::string_view) {
  // Start on a blue background: direct output keeps that background for every colour.
  pc::text_memory()[1] = 0x1F;
  pc::console_startup(false);
  pc::direct_set_colour(0x8C);
  pc::direct_write("ab\bc\rd\n\ae");
  pc::direct_goto(79, 3);
  pc::direct_write("xyz");
  pc::direct_goto(80, 25);
  pc::direct_write("!>");
  return 0;
}

TEST(DirectOutput, ControlsWrapScrollAndTheAttributeRule) {
  std::vector<vpc::TraceEvent> events;
  auto run = run_program({{"T.EXE", &direct_program}}, "T.EXE", "", "", vpc::kNever, "",
                         [&events](vpc::MachineConfig& c) { c.trace = [&events](const vpc::TraceEvent& e) { events.push_back(e); }; });
  const auto& m = *run.machine;
  // The last write scrolled everything up one row: "dc" of row 1 is gone, and "e", which LF put
  // below "c" in the same column, now stands on row 1.
  EXPECT_EQ(char_at(m, 1, 1), ' ');
  EXPECT_EQ(char_at(m, 1, 2), 'e');
  EXPECT_EQ(attr_at(m, 1, 2), 0x9C);
  EXPECT_EQ(char_at(m, 2, 79), 'x');
  EXPECT_EQ(char_at(m, 2, 80), 'y');
  EXPECT_EQ(char_at(m, 3, 1), 'z');
  EXPECT_EQ(char_at(m, 24, 80), '!');
  EXPECT_EQ(char_at(m, 25, 1), '>');
  EXPECT_EQ(attr_at(m, 25, 80), 0x9C);  // the new bottom row is blank in the current attribute
  bool beeped = false;
  for (const auto& e : events) beeped |= e.event == "speaker" && std::get<bool>(e.fields[0].second);
  EXPECT_TRUE(beeped);
}

}  // namespace
