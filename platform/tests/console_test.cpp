// The console device (ANSI sequences as the DOS driver takes them) and direct output.
#include <gtest/gtest.h>

#include <map>

#include "platform/testing.h"

namespace {

using vpc::testing::run_program;

// A program that writes `bytes` to standard output, through the console device.
vpc::ProgramMain writes(std::string bytes) {
  return [bytes = std::move(bytes)](std::string_view) {
    pc::dos_write(1, bytes.data(), static_cast<int>(bytes.size()));
    return 0;
  };
}

// A row that differs from a blank one (see vpc::testing::TextRow).
struct Row {
  int row;
  std::string text;
  std::string attributes = "07";
};

// Bytes written to the console, and the whole screen and the cursor they leave: the rows listed,
// every other row blank in `blank`.
struct ConsoleCase {
  const char* name;
  std::string bytes;
  std::vector<Row> rows;
  int cursor_row, cursor_column;  // 1-based
  std::string blank = "07";
};

void PrintTo(const ConsoleCase& c, std::ostream* out) { *out << c.name; }

class Console : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(Console, Sequence) {
  const ConsoleCase& c = GetParam();
  auto run = run_program({{"T.EXE", writes(c.bytes)}}, "T.EXE");
  for (int r = 1; r <= 25; ++r) {
    vpc::testing::TextRow want{"", c.blank};
    for (const Row& row : c.rows)
      if (row.row == r) want = {row.text, row.attributes};
    EXPECT_EQ(vpc::testing::text_row(*run.machine, r), want) << "row " << r;
  }
  EXPECT_EQ(run.machine->cursor_row() + 1, c.cursor_row);
  EXPECT_EQ(run.machine->cursor_column() + 1, c.cursor_column);
}

const std::string k80(80, 'A');
const std::string k79(79, ' ');

INSTANTIATE_TEST_SUITE_P(
    Ansi, Console,
    ::testing::Values(
        ConsoleCase{"ClearAndHome", "junk\x1b[44m\x1b[2J", {}, 1, 1, "17"},
        ConsoleCase{"AnyJClearsWholeScreen", "\x1b[3;3Hx\x1b[1J", {}, 1, 1},
        ConsoleCase{"Position", "\x1b[5;10Hx", {{5, "         x"}}, 5, 11},
        ConsoleCase{"PositionDefaultsToHome", "\x1b[7;7H\x1b[Hx", {{1, "x"}}, 1, 2},
        ConsoleCase{"RowPastBottomIgnoredColumnClamped", "\x1b[3;1H\x1b[30;99H", {}, 3, 80},
        ConsoleCase{"UpStopsAtTop", "\x1b[3;5H\x1b[10A", {}, 1, 5},
        ConsoleCase{"DownStopsAtBottom", "\x1b[99B", {}, 25, 1},
        ConsoleCase{"ForwardStopsAtColumn80", "\x1b[255C", {}, 1, 80},
        ConsoleCase{"BackStopsAtColumn1", "abc\x1b[255D", {{1, "abc"}}, 1, 1},
        ConsoleCase{"SaveRestore", "\x1b[3;4H\x1b[s\x1b[10;10Hq\x1b[u*", {{3, "   *"}, {10, "         q"}}, 3, 5},
        ConsoleCase{"Sgr0", "\x1b[1;31m\x1b[0mx", {{1, "x"}}, 1, 2},
        ConsoleCase{"SgrEmptyIsReset", "\x1b[1;31m\x1b[mx", {{1, "x"}}, 1, 2},
        ConsoleCase{"Sgr1Bright", "\x1b[1mx", {{1, "x", "0F*1 07"}}, 1, 2},
        ConsoleCase{"Sgr4BlueForeground", "\x1b[1;4mx", {{1, "x", "09*1 07"}}, 1, 2},
        ConsoleCase{"Sgr5Blink", "\x1b[5mx", {{1, "x", "87*1 07"}}, 1, 2},
        ConsoleCase{"Sgr7BlackOnGreyKeepsBrightBlink", "\x1b[1;5;7mx", {{1, "x", "F8*1 07"}}, 1, 2},
        ConsoleCase{"Sgr8BlackOnBlackKeepsBright", "\x1b[1;44;8mx", {{1, "x", "08*1 07"}}, 1, 2},
        ConsoleCase{"Sgr3xPcColourOrder", "\x1b[31mx\x1b[34my", {{1, "xy", "04*1 01*1 07"}}, 1, 3},
        ConsoleCase{"Sgr4xBackground", "\x1b[33;46mx", {{1, "x", "36*1 07"}}, 1, 2},
        ConsoleCase{"Sgr48And49ChangeNothing", "\x1b[32;41m\x1b[48m\x1b[49mx", {{1, "x", "42*1 07"}}, 1, 2},
        ConsoleCase{"SgrOtherValuesChangeNothing", "\x1b[35m\x1b[2;3;22;39;90;107mx", {{1, "x", "05*1 07"}}, 1, 2},
        ConsoleCase{"ImmediateWrapLeavesBlankLine", k80 + "\r\nB", {{1, k80}, {3, "B"}}, 3, 2},
        ConsoleCase{"WrapAtColumn80", k80, {{1, k80}}, 2, 1},
        ConsoleCase{"WrapOffOverwritesColumn80", "\x1b[7l\x1b[1;79Habc", {{1, std::string(78, ' ') + "ac"}}, 1, 80},
        ConsoleCase{"QuestionAndEqualsIgnored", "\x1b[?7l\x1b[=7h\x1b[1;80Hab", {{1, k79 + "a"}, {2, "b"}}, 2, 2},
        ConsoleCase{"ScrollAtRow25", "top\x1b[25;1HX\n", {{24, "X"}}, 25, 2},
        ConsoleCase{"EraseToEndOfLine", "abcdef\x1b[1;3H\x1b[42m\x1b[K", {{1, "ab", "07*2 27"}}, 1, 3},
        ConsoleCase{"EraseFromColumnOne", "abc\r\x1b[K", {}, 1, 1},
        ConsoleCase{"EraseAtColumn80", "\x1b[1;79Hxy\x1b[1;80H\x1b[41m\x1b[K", {{1, std::string(78, ' ') + "x", "07*79 47"}}, 1, 80},
        ConsoleCase{"KeyReassignmentDropped", "\x1b[0;68;\"dir\";13pz", {{1, "z"}}, 1, 2},
        ConsoleCase{"UnclosedStringEndsAtTheLineEnd", "\x1b[\"abc\r\nz", {{2, "z"}}, 2, 2},
        ConsoleCase{"UnclosedStringEndsAfter128Bytes", "\x1b[\"" + std::string(128, 'q') + "\x1b[2Jz", {{1, "z"}}, 1, 2},
        ConsoleCase{"UnknownFinalDropped", "\x1b[5zy", {{1, "y"}}, 1, 2},
        ConsoleCase{"BackspaceCarriageReturnTab", "ab\bc\rd\tq", {{1, "d       q"}}, 1, 10},
        ConsoleCase{"LoneEscapeShown", "\x1bx", {{1, "\x1bx"}}, 1, 3},
        ConsoleCase{"TabAtColumn80WithoutWrapEnds", "\x1b[7l\x1b[1;80H\tk", {{1, k79 + "k"}}, 1, 80},
        ConsoleCase{"TabWrapsFromTheLastStop", "\x1b[1;76H\tk", {{2, "k"}}, 2, 2}),
    [](const ::testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

TEST(Console, CursorReportIsTypedIntoTheKeyboard) {
  auto run = run_program({{"T.EXE", writes("\x1b[12;34H\x1b[6n")}}, "T.EXE");
  std::string typed;
  for (const auto& k : run.machine->key_buffer().keys()) typed += static_cast<char>(k.ascii);
  EXPECT_EQ(typed, "\x1b[12;34R");
}

TEST(Console, NoSequenceMovesTheCursorOffTheScreen) {
  auto run = run_program({{"T.EXE", writes("\x1b[999;999H\x1b[99999C\x1b[99999B\x1b[0;0H\x1b[99999A\x1b[99999D\x1b[u")}},
                         "T.EXE");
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
  // below "c" in the same column, now stands on row 1. The new bottom row is blank in the
  // current attribute.
  const std::map<int, vpc::testing::TextRow> want = {
      {1, {" e", "07*1 9C*1 07"}},
      {2, {std::string(78, ' ') + "xy", "07*78 9C"}},
      {3, {"z", "9C*1 07"}},
      {24, {std::string(79, ' ') + "!", "07*79 9C"}},
      {25, {">", "9C"}},
  };
  for (int r = 1; r <= 25; ++r) {
    const auto w = want.find(r);
    const vpc::testing::TextRow blank{"", "07"};
    EXPECT_EQ(vpc::testing::text_row(m, r), w == want.end() ? blank : w->second) << "row " << r;
  }
  bool beeped = false;
  for (const auto& e : events) beeped |= e.event == "speaker" && std::get<bool>(e.fields[0].second);
  EXPECT_TRUE(beeped);
}

int poked_cursor_program(uint16_t& cell_read) {
  pc::bios_data()[pc::bda::kCursorRow] = 255;
  pc::bios_data()[pc::bda::kCursorColumn] = 255;
  cell_read = pc::bios_read_cell();
  pc::bios_teletype('q');
  return 0;
}

// A cursor poked past the screen, to a cell beyond the 32 KB of text memory: the BIOS's text
// calls read nothing and write nothing there (the checked build would stop at either).
TEST(BiosText, ACursorPokedPastTextMemoryReachesNothingBeyondIt) {
  uint16_t cell_read = 0xFFFF;
  auto run = run_program({{"T.EXE", vpc::testing::program_with(&poked_cursor_program, cell_read)}}, "T.EXE");
  EXPECT_EQ(cell_read, 0);
  const auto& text = run.machine->vga().text;
  for (std::size_t i = 0; i < text.size(); i += 2) EXPECT_NE(text[i], 'q') << i;
}

}  // namespace
