/*
 * Checks the four questionnaires from the outside: each test plays key scripts through the program
 * with run_appgen and then looks at the .APP file, or at the screen and cursor left behind. The
 * FileCase rows run a form to its end and compare the file byte for byte, while the ScreenCase
 * rows stop earlier so that the question screen still stands. Two single tests cover the title bar
 * and the file name step. Expected texts contain the group name and the board, so they depend on
 * the content built in.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "run_appgen.h"

using appgen_test::run_appgen;
using appgen_test::text_at;
using appgen_test::typed;
using vpc::testing::attr_at;
using vpc::testing::char_at;
using vpc::testing::TempDir;

namespace {

const std::string kRule = "\xC4\xC4\xC4";

// keys begins at the menu, and bytes is the whole expected file with each LF already turned into
// CR LF.
struct FileCase {
  const char* name;
  std::string keys;
  const char* file;
  std::string bytes;
};

// The typed lists follow the order of asking, the expected bytes the order of writing: in the vga
// case the 2 is typed fifth, yet VGAs/Month is the last label before the notes. An empty string is
// a bare Enter, so the courier case's group label has only CR LF after it. In the menu, three ups
// go from entry 1 to 6, 5 and 4, and a plain p moves down because its upper case equals the down
// arrow's scan code.
std::vector<FileCase> file_cases() {
  return {
      {"ansi",
       "space" + typed({"Ann Example", "Quill", "555-0100", "Free Lancers", "Insane Creators", "Artists Cartel",
                        "Bad Words", "4", "first note", "second note", "", "ansi"}),
       "ANSI.APP",
       "\t\t\ttAVRO ANSI Artist Application\r\n\r"
       "Name                 : Ann Example\r\n"
       "Handle               : Quill\r\n"
       "Phone #              : 555-0100\r\n"
       "Group Affiliations   : Free Lancers\r\n"
       "iCE                  : Insane Creators\r\n"
       "ACiD                 : Artists Cartel\r\n"
       "BWuN                 : Bad Words\r\n"
       "ANSIs/Month          : 4\r\n" +
           kRule + " Final Notes " + kRule + "\r\nfirst note\r\nsecond note\r\n\r\n"},
      {"vga",
       "'p' space" + typed({"Vic Example", "Pixel", "555-0101", "None", "2", "DPaint", "Tseng ET4000", "n1",
                            "n2", "n3", "vgaguy"}),
       "VGAGUY.APP",
       "\t\t\ttAVRO VGA Artist Application\r\n\r"
       "Name                 : Vic Example\r\n"
       "Handle               : Pixel\r\n"
       "Phone #              : 555-0101\r\n"
       "Group Affiliations   : None\r\n"
       "VGA Program Used     : DPaint\r\n"
       "Graphics Card        : Tseng ET4000\r\n"
       "VGAs/Month           : 2\r\n" +
           kRule + " Final Notes " + kRule + "\r\nn1\r\nn2\r\nn3\r\n"},
      {"courier",
       "'p' 'p' space" + typed({"Cy Example", "Wire", "555-0102", "", "daily", "USR 14.4", "Telix", "Board One",
                                "Board Two", "Board Three", "", "", "last", "cour"}),
       "COUR.APP",
       "\t\t\ttAVRO Courier Application\r\n\r"
       "Name                 : Cy Example\r\n"
       "Handle               : Wire\r\n"
       "Phone #              : 555-0102\r\n"
       "Group Affiliations   : \r\n"
       "Term Program Used    : Telix\r\n"
       "Modem Type           : USR 14.4\r\n"
       "# tAVRO Calls/Month  : daily\r\n" +
           kRule + " Best Boards Called " + kRule + "\r\n1. Board One\r\n2. Board Two\r\n3. Board Three\r\n" +
           kRule + " Final Notes " + kRule + "\r\n\r\n\r\nlast\r\n"},
      {"distsite",
       "up up up space" + typed({"Di Example", "Sysop", "555-0103", "The Vault", "555-0199", "200 users",
                                 "WWIV", "14.4", "l1", "l2", "l3", "dist"}),
       "DIST.APP",
       "\t\t\ttAVRO Dist. Site Application\r\n\r"
       "Name                 : Di Example\r\n"
       "Handle               : Sysop\r\n"
       "Phone #              : 555-0103\r\n"
       "Dist. Site Name      : The Vault\r\n"
       "Dist. Site Number    : 555-0199\r\n" +
           kRule + " BBS Stats. " + kRule + "\r\n200 users\r\nWWIV\r\n14.4\r\n" + kRule + " Final Notes " +
           kRule + "\r\nl1\r\nl2\r\nl3\r\n"},
  };
}

class AppFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(AppFile, BytesFollowTheLayout) {
  TempDir dir;
  auto run = run_appgen(GetParam().keys, dir.str());
  EXPECT_EQ(dir.read(GetParam().file), GetParam().bytes);
  const vpc::Machine& m = *run.machine;
  // The closing messages stand under the saved line, and crpause's prompt under them.
  int row = 1;
  while (row < 25 && text_at(m, row, 1, 11) != "File saved.") ++row;
  // The search gives up at row 25. Stopping here keeps the checks below from using rows counted
  // from a line that was not found.
  ASSERT_LT(row, 25) << "no \"File saved.\" on the screen";
  // The 16 blanks wipe the rest of the longer text that stood here, 23 columns against 11 for the
  // saved message.
  EXPECT_EQ(text_at(m, row, 12, 16), std::string(16, ' '));
  // The offsets come from the line ends sent: two LFs after the saved line and two after the
  // upload line, one after the board and one at the start of crpause, giving rows +2, +4, +5 and
  // +6.
  EXPECT_EQ(text_at(m, row + 2, 1, 16), "Upload the file ");
  EXPECT_EQ(attr_at(m, row + 2, 1), 0x0D);
  EXPECT_EQ(text_at(m, row + 4, 1, 28), "Ice Cathedral (503-555-0176)");
  EXPECT_EQ(text_at(m, row + 5, 1, 14), "tAVRO World HQ");
  EXPECT_EQ(attr_at(m, row + 5, 1), 0x0B);
  EXPECT_EQ(text_at(m, row + 6, 1, 11), "-Hit A Key-");
  EXPECT_EQ(attr_at(m, row + 6, 1), 0x05);
}

INSTANTIATE_TEST_SUITE_P(Forms, AppFile, ::testing::ValuesIn(file_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// framed_row is the first row of the form's last frame, which for distsite is 15 and not the
// earlier frame on 11.
struct ScreenCase {
  const char* name;
  std::string keys;  // stops at the form's last read
  std::vector<std::pair<int, std::string>> rows;  // text from column 1
  int framed_row;
};

class FormScreen : public ::testing::TestWithParam<ScreenCase> {};

// The scripts give all answers but the last note, so the program waits in the third framed row and
// nothing has cleared the form. The ansi case, for example, types 10 answers of 11.
TEST_P(FormScreen, PromptsStandOnTheirRows) {
  auto run = run_appgen(GetParam().keys);
  const vpc::Machine& m = *run.machine;
  for (const auto& [row, text] : GetParam().rows) {
    EXPECT_EQ(vpc::testing::screen_row(m, row).substr(0, text.size()), text) << "row " << row;
  }
  for (int k = 0; k < 3; ++k) {
    const int row = GetParam().framed_row + k;
    EXPECT_EQ(char_at(m, row, 1), 0xFE) << row;
    EXPECT_EQ(char_at(m, row, 51), 0xFE) << row;
    EXPECT_EQ(attr_at(m, row, 51), 0x05) << row;
  }
  // The answer of the last framed row is typed after the left mark.
  EXPECT_EQ(m.cursor_row() + 1, GetParam().framed_row + 2);
  // The machine counts the cursor from 0, while the program and these tables count from 1.
  EXPECT_EQ(m.cursor_column() + 1, 2);
}

// One-letter answers in alphabetical order show which read took which line: in the courier case h,
// i and j must stand in the three numbered rows.
INSTANTIATE_TEST_SUITE_P(
    Forms, FormScreen,
    ::testing::Values(
        ScreenCase{"ansi", "space" + typed({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
                   {{2, std::string(80, ' ')},
                    {3, "Input your real name: a"},
                    {4, "Input your handle: b"},
                    {5, "Input your phone number: c"},
                    {6, "Input any past/present group affiliations: d"},
                    {7, "Define the following acronyms: "},
                    {8, "1. iCE: e"},
                    {9, "2. ACiD: f"},
                    {10, "3. BWuN: g"},
                    {11, "How many ANSIs can you create monthly? h"},
                    {12, "Any last words? "},
                    {13, "■i"},
                    {14, "■j"}},
                   13},
        ScreenCase{"vga", "'p' space" + typed({"a", "b", "c", "d", "e", "f", "g", "h", "i"}),
                   {{7, "How many VGAs can you create monthly? e"},
                    {8, "What program do you use to create VGA works? f"},
                    {9, "What type of graphics card do you own? g"},
                    {10, "Any last words? "}},
                   11},
        ScreenCase{"courier", "down down space" + typed({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}),
                   {{7, "How often do you plan to call out for tAVRO? e"},
                    {8, "What type of modem are you using? f"},
                    {9, "What terminal program are you using? g"},
                    {10, "List the 3 best boards you call and their numbers: "},
                    {11, "1. h"},
                    {12, "2. i"},
                    {13, "3. j"},
                    {14, "Any last words? "}},
                   15},
        ScreenCase{"distsite", "up up up space" + typed({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
                   {{6, "What is the name of your BBS? d"},
                    {7, "What is the number of your BBS? e"},
                    {8, "Give us some other information about your BBS, such as the number of users, BBS"},
                    {9, "software, any nets supported, any other groups it is/was a dist. site for, and "},
                    {10, "the speed of your modem. "},
                    {11, "■f"},
                    {14, "Any last words? "}},
                   15}),
    [](const auto& info) { return std::string(info.param.name); });

// Two blanks and dashes of 11, 6 and 3 put the colour changes at columns 3, 14 and 20 and the
// title at 23. Another 20 dashes follow the title, so titles of 36 and 37 characters end the bar
// at 78 and 79.
TEST(Header, BarColoursAndWidth) {
  struct Case {
    const char* keys;
    int last_column;
  };
  for (const Case c : {Case{"space", 78}, Case{"'p' space", 79}}) {
    auto run = run_appgen(c.keys);
    const vpc::Machine& m = *run.machine;
    EXPECT_EQ(text_at(m, 1, 1, 2), "  ");
    EXPECT_EQ(attr_at(m, 1, 3), 0x01);
    EXPECT_EQ(attr_at(m, 1, 14), 0x09);
    EXPECT_EQ(attr_at(m, 1, 20), 0x0B);
    EXPECT_EQ(attr_at(m, 1, 23), 0x0D);
    EXPECT_EQ(char_at(m, 1, c.last_column), 0xC4) << c.keys;
    EXPECT_EQ(attr_at(m, 1, c.last_column), 0x01);
    EXPECT_EQ(char_at(m, 1, c.last_column + 1), ' ') << c.keys;
  }
}

// The first run stops at the name prompt, after all eleven answers; the second adds the name and
// runs on to the save.
TEST(FileNameStep, ScreenBeforeAndAfterTheName) {
  const std::string answers = typed({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"});
  {
    auto run = run_appgen("space" + answers);
    const vpc::Machine& m = *run.machine;
    EXPECT_EQ(text_at(m, 1, 1, 57), "Input eight letters for the filename of your application.");
    EXPECT_EQ(attr_at(m, 1, 1), 0x0F);
    EXPECT_EQ(text_at(m, 2, 1, 35), "Be sure it is a valid DOS filename.");
    EXPECT_EQ(text_at(m, 3, 1, 56), "An existing file with the same name will be overwritten!");
    EXPECT_EQ(attr_at(m, 3, 1), 0x0C);
    // The extension is drawn at column 9 before the cursor goes back to column 1, so eight typed
    // letters end right in front of it.
    EXPECT_EQ(text_at(m, 4, 1, 12), "        .APP");
    EXPECT_EQ(m.cursor_row() + 1, 4);
    EXPECT_EQ(m.cursor_column() + 1, 1);
  }
  TempDir dir;
  auto run = run_appgen("space" + answers + typed({"my app"}), dir.str());
  const vpc::Machine& m = *run.machine;
  // The space has become an underscore and the letters upper case; the file looked for below must
  // carry the same name.
  EXPECT_EQ(vpc::testing::screen_row(m, 1).substr(0, 29), "Chosen Filename =  MY_APP.APP");
  EXPECT_EQ(text_at(m, 2, 1, 23), "File saved.            ");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "MY_APP.APP"));
}

}  // namespace
