// How typed lines become answers: the limits of the two reads, characters that carry over into
// the next read, the file name's conversion and its fallback, and the end of input.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_appgen.h"

using appgen_test::run_appgen;
using appgen_test::text_at;
using appgen_test::typed;
using vpc::testing::attr_at;
using vpc::testing::TempDir;

namespace {

// The ANSI form's file from its eleven answers as they were read (text-mode line ends applied).
std::string ansi_file(const std::vector<std::string>& a) {
  // The labels belong to the first eight answers; the last three are notes and have none. The
  // caller must give eleven entries, as the loops index them unchecked.
  const char* labels[] = {"Name", "Handle", "Phone #", "Group Affiliations", "iCE", "ACiD", "BWuN", "ANSIs/Month"};
  // Answers keep the LF they were read with, so an answer without one lets the next label run on
  // in the same line, as in the program's file.
  auto crlf = [](std::string s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  std::string f = "\t\t\ttAVRO ANSI Artist Application\r\n\r";
  for (int i = 0; i < 8; ++i) {
    std::string label = labels[i];
    label.resize(21, ' ');
    f += label + ": " + crlf(a[static_cast<std::size_t>(i)]);
  }
  f += "\xC4\xC4\xC4 Final Notes \xC4\xC4\xC4\r\n";
  for (int i = 8; i < 11; ++i) f += crlf(a[static_cast<std::size_t>(i)]);
  return f;
}

// One length on each side of the limit: 48 characters still leave room for the LF in a 50-byte
// field, 49 do not.
const std::string k48(48, 'x'), k49(49, 'y');

struct InputCase {
  const char* name;
  std::string lines;  // key script after selecting the ANSI form
  const char* file;
  std::vector<std::string> answers;
};

// When a read fills its field, the rest of the line, or just its LF, answers the next question. So
// the script with 49 characters types one line fewer: p comes next, since the handle already got
// the LF. The same happens at 34 characters for the group, whose field is 35 bytes. After the end
// of input each read gives an empty answer, the name becomes just .APP, DOS refuses it, and
// ANSI.APP is written.
std::vector<InputCase> input_cases() {
  return {
      {"answer_of_48_keeps_its_line_end",
       typed({k48, "h", "p", "g", "i", "a", "b", "m", "1", "2", "3", "f48"}), "F48.APP",
       {k48 + "\n", "h\n", "p\n", "g\n", "i\n", "a\n", "b\n", "m\n", "1\n", "2\n", "3\n"}},
      {"answer_of_49_leaves_its_line_end_for_the_next",
       typed({k49, "p", "g", "i", "a", "b", "m", "1", "2", "3", "f49"}), "F49.APP",
       {k49, "\n", "p\n", "g\n", "i\n", "a\n", "b\n", "m\n", "1\n", "2\n", "3\n"}},
      {"group_holds_34",
       typed({"r", "h", "p", std::string(34, 'g'), "a", "b", "m", "1", "2", "3", "grp"}), "GRP.APP",
       {"r\n", "h\n", "p\n", std::string(34, 'g'), "\n", "a\n", "b\n", "m\n", "1\n", "2\n", "3\n"}},
      {"sixty_character_name_spills_into_handle",
       typed({std::string(49, 'n') + "eleven_more", "555", "g", "i", "a", "b", "m", "1", "2", "3", "sixty"}),
       "SIXTY.APP",
       {std::string(49, 'n'), "eleven_more\n", "555\n", "g\n", "i\n", "a\n", "b\n", "m\n", "1\n", "2\n", "3\n"}},
      {"overlong_last_note_becomes_the_file_name",
       typed({"r", "h", "p", "g", "i", "a", "b", "m", "1", "2", std::string(49, 'z') + "spill"}), "SPILL.APP",
       {"r\n", "h\n", "p\n", "g\n", "i\n", "a\n", "b\n", "m\n", "1\n", "2\n", std::string(49, 'z')}},
      {"eight_letters_and_the_last_note",
       typed({"r", "h", "p", "g", "i", "a", "b", "m", "1", "2", "3", "applynow"}), "APPLYNOW.APP",
       {"r\n", "h\n", "p\n", "g\n", "i\n", "a\n", "b\n", "m\n", "1\n", "2\n", "3\n"}},
      {"end_of_input_midway",
       typed({"r", "h"}) + " ctrl-z enter", "ANSI.APP",
       {"r\n", "h\n", "", "", "", "", "", "", "", "", ""}},
  };
}

class Input : public ::testing::TestWithParam<InputCase> {};

TEST_P(Input, AnswersAsWritten) {
  TempDir dir;
  auto run = run_appgen("space" + GetParam().lines, dir.str());
  EXPECT_EQ(dir.read(GetParam().file), ansi_file(GetParam().answers));
}

INSTANTIATE_TEST_SUITE_P(Cases, Input, ::testing::ValuesIn(input_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The prompt takes 22 columns of row 3, so the 60 letters run two places past the edge. The handle
// is answered from the letters left over and nothing new is echoed, so the phone prompt follows
// the 19-column handle prompt directly and ends at column 44.
TEST(Input, SpilledNameAnswersTheHandleWithoutWaiting) {
  auto run = run_appgen("space" + typed({std::string(49, 'n') + "eleven_more"}));
  const vpc::Machine& m = *run.machine;
  // The 60 typed characters wrap onto row 4; both prompts then share row 5.
  EXPECT_EQ(vpc::testing::screen_row(m, 5).substr(0, 44), "Input your handle: Input your phone number: ");
  EXPECT_EQ(m.cursor_row() + 1, 5);
  EXPECT_EQ(m.cursor_column() + 1, 45);
}

// All eleven answers of the ANSI form; each test adds the file name itself.
const std::string kAnswers = typed({"r", "h", "p", "g", "i", "a", "b", "m", "1", "2", "3"});

// The name field takes abcdefgh. Of the two spaces, the first answers crpause's key wait and the
// second picks the first menu entry again. The second script starts with the handle, because j and
// its line end are already the name.
TEST(Input, TenLetterNameCarriesIntoTheNextForm) {
  TempDir dir;
  // crpause takes the ninth letter; the tenth and the line end answer the next form's name.
  auto run = run_appgen("space" + kAnswers + typed({"abcdefghij"}) + " space space" +
                            typed({"second handle", "p", "g", "i", "a", "b", "m", "1", "2", "3", "next"}),
                        dir.str());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "ABCDEFGH.APP"));
  const std::string second = dir.read("NEXT.APP");
  EXPECT_NE(second.find("Name                 : j\r\nHandle               : second handle\r\n"), std::string::npos)
      << second;
}

// Creating an existing file empties it, so none of the first answers may be left. The short name
// leaves only its LF behind, which crpause takes, so the second form starts with its own first
// answer.
TEST(Input, SameNameTwiceKeepsTheSecond) {
  TempDir dir;
  const std::string first = typed({"first", "h", "p", "g", "i", "a", "b", "m", "1", "2", "3", "same"});
  const std::string again = typed({"again", "h", "p", "g", "i", "a", "b", "m", "1", "2", "3", "same"});
  auto run = run_appgen("space" + first + " space space" + again, dir.str());
  const std::string file = dir.read("SAME.APP");
  EXPECT_NE(file.find("Name                 : again\r\n"), std::string::npos);
  EXPECT_EQ(file.find("first"), std::string::npos);
}

// Names DOS refuses, and a read-only file: the default name takes over, in the current folder.
class RefusedName : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedName, FallsBackToTheDefaultName) {
  TempDir dir;
  // The folder must exist, or sub/x would fail for lack of it instead of being refused as a name.
  std::filesystem::create_directories(dir.path() / "sub");
  // The typed name ro becomes RO.APP, which exists here and cannot be written.
  dir.write("RO.APP", "keep me");
  std::filesystem::permissions(dir.path() / "RO.APP", std::filesystem::perms::owner_read);
  auto run = run_appgen("space" + kAnswers + typed({GetParam()}), dir.str());
  const vpc::Machine& m = *run.machine;
  EXPECT_EQ(text_at(m, 2, 1, 80), std::string(80, ' '));
  EXPECT_EQ(text_at(m, 3, 1, 22), "**ERROR OPENING FILE**");
  EXPECT_EQ(attr_at(m, 3, 1), 0x0C);
  EXPECT_EQ(text_at(m, 4, 1, 25), "Using default filename...");
  EXPECT_EQ(text_at(m, 5, 1, 11), "File saved.");
  EXPECT_EQ(text_at(m, 7, 1, 29), "Upload the file ANSI.APP with");
  EXPECT_EQ(dir.read("ANSI.APP"), ansi_file({"r\n", "h\n", "p\n", "g\n", "i\n", "a\n", "b\n", "m\n", "1\n", "2\n", "3\n"}));
  EXPECT_EQ(dir.read("RO.APP"), "keep me");
  // The two files are RO.APP and ANSI.APP. The walk is recursive, so a file made inside sub would
  // be counted as well.
  std::size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 2u) << "nothing but the default file was written";
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "UP.APP"));
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedName,
                         ::testing::Values("ro", "", "ab.c", "nosuch/x", "d:up", "con", "lpt1", "a*b"));

// A name with a path is DOS's too: the file goes where the path leads, never above the pack's folder.
TEST(Input, ANameWithAPathIsSavedWhereItLeadsInsideThePack) {
  const struct {
    const char* typed;
    const char* lands;  // under the pack's folder
  } cases[] = {{"..\\up", "UP.APP"}, {"../up", "UP.APP"}, {"c:up", "UP.APP"}, {"sub/x", "sub/X.APP"}};
  for (const auto& c : cases) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "sub");
    auto run = run_appgen("space" + kAnswers + typed({c.typed}), dir.str());
    EXPECT_EQ(dir.read(c.lands), ansi_file({"r\n", "h\n", "p\n", "g\n", "i\n", "a\n", "b\n", "m\n", "1\n", "2\n", "3\n"}))
        << c.typed;
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "UP.APP")) << c.typed;
  }
}

// Both creates have to fail here: ab.c gives a name with two dots, and the default ANSI.APP is
// read-only. No handle is ever open, so nothing is written or closed, and ok stays false up to the
// closing messages.
TEST(Input, NothingSavedIsReportedNotShownAsSaved) {
  TempDir dir;
  dir.write("ANSI.APP", "old");
  std::filesystem::permissions(dir.path() / "ANSI.APP", std::filesystem::perms::owner_read);
  auto run = run_appgen("space" + kAnswers + typed({"ab.c"}), dir.str());
  const vpc::Machine& m = *run.machine;
  EXPECT_EQ(text_at(m, 5, 1, 27), "**ERROR - FILE NOT SAVED** ");
  EXPECT_EQ(attr_at(m, 5, 1), 0x0C);
  // Where it could not be written, in the rows that would name the file to upload; the rest of
  // the screen keeps its places.
  EXPECT_EQ(text_at(m, 7, 1, 70), "Could not write ANSI.APP to C:\\ - the disk is full or write-protected.");
  EXPECT_EQ(attr_at(m, 7, 1), 0x0C);
  EXPECT_EQ(text_at(m, 10, 1, 14), "tAVRO World HQ");
  EXPECT_EQ(text_at(m, 11, 1, 11), "-Hit A Key-");
  EXPECT_EQ(dir.read("ANSI.APP"), "old");
}

}  // namespace
