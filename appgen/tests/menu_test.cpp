/*
 * Runs the generator headless on a script of keys and checks the text screen it leaves:
 * characters, attribute bytes and cursor. Each test starts its own machine, so no menu position
 * carries over from one to the next. With no keys left, the run ends at the wait for input, and
 * the checks read the screen as it stood then. The cell helpers count rows and columns from 1 but
 * the machine's cursor counts from 0, hence the + 1 beside it.
 */
#include <gtest/gtest.h>

#include "run_appgen.h"

using appgen_test::run_appgen;
using appgen_test::text_at;
using vpc::testing::attr_at;
using vpc::testing::char_at;

namespace {

// A raw code page 437 byte, for comparing with char_at, which gives the cell before any conversion
// to UTF-8.
constexpr uint8_t kMarker = 0xB2;

TEST(Menu, FixedPointsOfTheScreen) {
  auto run = run_appgen("");
  const vpc::Machine& m = *run.machine;
  EXPECT_EQ(run.result.ended, vpc::Ended::input);

  // Padded to 14 characters so that the comparison covers columns 32 to 45, the same cells whose
  // colour is checked below.
  const char* labels[] = {"ANSI Artist   ", "VGA Artist    ", "Courier       ",
                          "Dist. Site    ", "Notes         ", "Exit          "};
  for (int i = 0; i < 6; ++i) {
    const int row = 11 + i;
    EXPECT_EQ(text_at(m, row, 32, 14), labels[i]) << "row " << row;
    for (int c = 32; c <= 45; ++c) EXPECT_EQ(attr_at(m, row, c), 0x70) << row << "," << c;
    EXPECT_EQ(char_at(m, row, 31), ' ');
    // The mask keeps only the background bits, so the foreground may be any colour here.
    EXPECT_EQ(attr_at(m, row, 31) & 0x70, 0x70) << "the grey bar reaches the label";
    EXPECT_EQ(attr_at(m, row, 47) & 0x70, 0x70) << "and goes on after the gap";
    // Row 11 is marked from the start, so its column 46 holds the marker instead of a blank.
    if (row != 11) {
      EXPECT_EQ(char_at(m, row, 46), ' ') << "the gap keeps the flash's black";
      EXPECT_EQ(attr_at(m, row, 46) & 0x70, 0);
    }
  }
  // The rules run to column 80 on rows 11 and 17 and the art goes on, through the wrap, below.
  for (int row : {11, 17}) {
    EXPECT_EQ(char_at(m, row, 1), 0xC4);
    EXPECT_EQ(char_at(m, row, 80), 0xC4);
  }
  EXPECT_EQ(attr_at(m, 12, 1), 0x00);
  EXPECT_EQ(text_at(m, 18, 1, 22), std::string(22, ' '));

  EXPECT_EQ(text_at(m, 20, 29, 21), "[Use SPACE To Select]");
  // 21 characters from column 29 end at 49, so the dark attributes belong to the two brackets and
  // the bright one to the text between.
  EXPECT_EQ(attr_at(m, 20, 29), 0x08);
  EXPECT_EQ(attr_at(m, 20, 30), 0x0F);
  EXPECT_EQ(attr_at(m, 20, 49), 0x08);
  // The 31 counts cells, not bytes: each ∙ fills one cell but takes three bytes in UTF-8.
  EXPECT_EQ(text_at(m, 22, 25, 31), "∙ tAVRO Application Generator ∙");
  EXPECT_EQ(attr_at(m, 22, 27), 0x0F);
  EXPECT_EQ(attr_at(m, 22, 55), 0x08);
  EXPECT_EQ(char_at(m, 23, 22), 0xF9);
  EXPECT_EQ(char_at(m, 23, 57), 0xF9);
  EXPECT_EQ(text_at(m, 23, 24, 10), "Created By");
  EXPECT_NE(char_at(m, 23, 55), ' ') << "the credit fills 32 columns";
  EXPECT_EQ(char_at(m, 23, 56), ' ');

  EXPECT_EQ(m.cursor_row() + 1, 24);
  EXPECT_EQ(m.cursor_column() + 1, 1);
  EXPECT_EQ(const_cast<vpc::Machine&>(m).console().attribute, 0x07);
  EXPECT_EQ(vpc::testing::screen_row(m, 25), std::string(80, ' '));
}

struct MarkerCase {
  const char* keys;
  int row;
};

class Marker : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(Marker, StandsOnOneRowOnly) {
  auto run = run_appgen(GetParam().keys);
  const vpc::Machine& m = *run.machine;
  for (int row = 11; row <= 16; ++row) {
    if (row == GetParam().row) {
      EXPECT_EQ(char_at(m, row, 46), kMarker) << "row " << row;
      EXPECT_EQ(attr_at(m, row, 46), 0x0B);
    } else {
      EXPECT_EQ(char_at(m, row, 46), ' ') << "row " << row;
    }
  }
  EXPECT_EQ(m.cursor_row() + 1, 24);
  EXPECT_EQ(m.cursor_column() + 1, 1);
}

// 'h' and 'p' are the scan codes of Up and Down read as letters, so both ways of moving are tried.
// Moves wrap: "down up up" goes 11, 12, 11, 16, and six times 'p' comes back to 11. The last case
// holds keys that must leave the marker alone.
INSTANTIATE_TEST_SUITE_P(Keys, Marker,
                         ::testing::Values(MarkerCase{"", 11}, MarkerCase{"'h'", 16}, MarkerCase{"'H'", 16},
                                           MarkerCase{"'h' 'p'", 11}, MarkerCase{"'p'", 12},
                                           MarkerCase{"'P' 'p' 'p' 'p' 'p' 'p'", 11}, MarkerCase{"up", 16},
                                           MarkerCase{"down down", 13}, MarkerCase{"down up up", 16},
                                           MarkerCase{"'1' '6' enter esc tab 'x'", 11}));

TEST(Marker, EveryMoveBlanksAllSixRowsAndTheCursorCell) {
  // One 'p' puts the marker on row 12, so the loop below leaves that row out.
  auto run = run_appgen("'p'");
  const vpc::Machine& m = *run.machine;
  // The blanks come through standard output in its normal attributes, unlike the flash's black.
  for (int row : {11, 13, 14, 15, 16}) EXPECT_EQ(attr_at(m, row, 46), 0x07) << "row " << row;
  EXPECT_EQ(char_at(m, 24, 1), ' ');
  EXPECT_EQ(attr_at(m, 24, 1), 0x07);
}

struct EntryCase {
  const char* keys;
  int row;
  int column;
  const char* text;
};

class Entry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(Entry, SpaceRunsTheMarkedEntry) {
  auto run = run_appgen(GetParam().keys);
  // The expected text sets how many cells are read. Its size in bytes equals its width only while
  // the texts stay plain ASCII.
  EXPECT_EQ(text_at(*run.machine, GetParam().row, GetParam().column, static_cast<int>(std::string(GetParam().text).size())),
            GetParam().text);
}

// Two times 'h' goes 11, 16, 15, which is Notes; three times up ends on 14, Dist. Site.
INSTANTIATE_TEST_SUITE_P(Keys, Entry,
                         ::testing::Values(EntryCase{"space", 1, 23, "   tAVRO ANSI Artist Application.   "},
                                           EntryCase{"'p' space", 1, 23, " tAVRO VGA Artist/Coder Application. "},
                                           EntryCase{"down down space", 1, 23, "     tAVRO Courier Application.      "},
                                           EntryCase{"up up up space", 1, 23, "    tAVRO Dist. Site Application.    "},
                                           EntryCase{"'h' 'h' space", 20, 23, "Greets to everyone in the group"}));

TEST(Entry, ExitEndsTheProgram) {
  auto run = run_appgen("'h' space");
  EXPECT_EQ(run.result.ended, vpc::Ended::exit);
  EXPECT_EQ(run.result.exit_status, 1);  // no module in the folder
}

TEST(Prompt, NotesPromptOnTheLastRowAndACursorKeyCarriesOver) {
  {
    auto run = run_appgen("'h' 'h' space");
    const vpc::Machine& m = *run.machine;
    EXPECT_EQ(text_at(m, 25, 1, 11), "-Hit A Key-");
    EXPECT_EQ(attr_at(m, 25, 1), 0x05);
  }
  // Up ends the prompt with its 0; its scan code, 'H', is then the menu's first key.
  auto run = run_appgen("'h' 'h' space up");
  const vpc::Machine& m = *run.machine;
  // One step up from row 11 wraps to 16, so the menu has started again at the top. Had it stayed
  // on Notes at row 15, the marker would now be on 14.
  EXPECT_EQ(text_at(m, 16, 32, 4), "Exit");
  EXPECT_EQ(char_at(m, 16, 46), kMarker);
  EXPECT_EQ(char_at(m, 11, 46), ' ');
}

}  // namespace
