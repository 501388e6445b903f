// The file lists: which files are listed, the window over them, what Enter and space run.
#include <gtest/gtest.h>

#include <filesystem>

#include "packmenu/tests/helpers.h"
#include "platform/dos/dosfs.h"

namespace packmenu::testing {
namespace {

// The names DOS finds for a pattern, in its directory order.
std::vector<std::string> dos_order(const std::string& dir, const std::string& ext) {
  // The order and the short names both come from DosFs, so the expectations don't depend on how
  // the host lists a directory.
  vpc::DosFs fs(dir);
  std::vector<std::string> out;
  for (const auto& e : fs.entries()) {
    if (e.attribute & (vpc::kAttrHidden | vpc::kAttrDirectory | vpc::kAttrSystem)) continue;
    // A name must be longer than the four characters of the extension, which also keeps the substr
    // start from wrapping below zero. The comparison is case-sensitive, so ext is given in
    // capitals with its dot.
    if (e.dos_name.size() > 4 && e.dos_name.substr(e.dos_name.size() - 4) == ext) out.push_back(e.dos_name);
  }
  return out;
}

struct Window {
  std::vector<std::string> names;  // rows 14-20 from column 38, as drawn
  int highlighted = 0;             // row 1-7 drawn in light cyan, 0 if none
};

// Reads the list back from the text screen. It stops at the first blank row, so a short list gives
// fewer than seven names. A highlight on a row without a name is therefore never seen and leaves
// highlighted at 0. Any named row that is neither light cyan nor 0x03 fails the calling test.
Window window_of(const vpc::Machine& m) {
  Window w;
  for (int row = 1; row <= 7; ++row) {
    std::string name = cells(m, 13 + row, 38, 12);
    // On a row of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
    // string is erased and the empty check below ends the loop.
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.empty()) break;
    w.names.push_back(name);
    if (attr_at(m, 13 + row, 38) == 0x0B)
      w.highlighted = row;
    else
      EXPECT_EQ(attr_at(m, 13 + row, 38), 0x03);
  }
  return w;
}

// Each key gets a leading space, so the result can be appended straight to a key script:
// repeat("down", 2) is " down down".
std::string repeat(const char* key, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += std::string(" ") + key;
  return out;
}

class TenFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 1; i <= 10; ++i) {
      const std::string name = "ART" + std::to_string(i) + ".ANS";
      dir.write(name, name + "\r\n");
    }
    // The tests index this vector instead of assuming numeric order, since ART10.ANS need not come
    // after ART9.ANS.
    order = dos_order(dir.str(), ".ANS");
    // A fatal failure here keeps the test body from running, which matters because files() and
    // order[9] index without checking.
    ASSERT_EQ(order.size(), 10u);
  }
  // Both ends count from 1 and are included: files(4, 10) is order[3] to order[9], seven names.
  // The caller must keep last within order.size().
  std::vector<std::string> files(int first, int last) const {
    return {order.begin() + first - 1, order.begin() + last};
  }
  vpc::testing::TempDir dir;
  std::vector<std::string> order;
};

// Ten files in seven rows allow windows starting at file 1 to 4. Nine downs reach file 10, shown
// as window 4, row 7 (4 + 7 - 1 = 10), and three more change nothing.
TEST_F(TenFiles, MovementKeysMoveTheHighlightAndTheWindow) {
  const struct {
    std::string keys;
    int first, highlighted;
  } cases[] = {
      {"", 1, 1},
      {repeat("down", 6), 1, 7},
      {repeat("down", 9), 4, 7},
      {repeat("down", 12), 4, 7},
      {"pgdn", 4, 1},
      {"pgdn pgdn", 4, 7},
      {"pgdn pgdn" + repeat("up", 6), 4, 1},
      // top_index drops from 10 to 4 with no visible change; at 3 the window moves.
      {"pgdn pgdn" + repeat("up", 12), 4, 1},
      {"pgdn pgdn" + repeat("up", 13), 3, 1},
      {"pgdn pgdn" + repeat("up", 15), 1, 1},
      {"down down pgup", 1, 1},
      {"pgdn pgdn pgup", 3, 7},
      {"pgdn pgdn pgup pgup", 1, 1},
      {repeat("down", 3) + " f1 'x'", 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    auto r = run_menu("space " + c.keys, dir.str());
    ASSERT_EQ(r.result.ended, vpc::Ended::input);
    const Window w = window_of(*r.machine);
    EXPECT_EQ(w.names, files(c.first, c.first + 6));
    EXPECT_EQ(w.highlighted, c.highlighted);
  }
}

TEST_F(TenFiles, EnterAndSpaceTypeTheHighlightedFile) {
  for (const char* key : {"enter", "space"}) {
    // Nine downs from the first file highlight the tenth, order[9]. Each file holds its own name
    // as text, so the top screen row tells which one was typed.
    auto r = run_menu(std::string("space") + repeat("down", 9) + " " + key, dir.str());
    EXPECT_EQ(cells(*r.machine, 1, 1, 9), order[9]) << key;
    EXPECT_EQ(cells(*r.machine, 2, 1, 12), "Hit a key...") << key;
  }
}

// The highlight can move below the last name. Two downs highlight file 3, and a third moves to the
// empty row 4. Enter then still runs file 3, index 2.
TEST(ThreeFiles, TheLastNameDrawnHighlightedIsTheOneLaunched) {
  vpc::testing::TempDir dir;
  for (const char* name : {"ONE.ANS", "TWO.ANS", "SIX.ANS"})
    dir.write(name, std::string("this is ") + name + "\r\n");
  const auto order = dos_order(dir.str(), ".ANS");
  const struct {
    const char* keys;
    int launched;  // index in directory order
  } cases[] = {
      {"down down down", 2},
      {"down down down down down down down", 2},
      {"down down pgdn", 2},
      // Page down from the start leaves no row highlighted before file 3 was ever drawn so.
      {"pgdn", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    auto shown = run_menu(std::string("space ") + c.keys, dir.str());
    const Window w = window_of(*shown.machine);
    EXPECT_EQ(w.names, order);
    EXPECT_EQ(w.highlighted, 0);  // the highlight is on a row with no name
    auto launched = run_menu(std::string("space ") + c.keys + " enter", dir.str());
    EXPECT_EQ(cells(*launched.machine, 1, 1, 15), "this is " + order[static_cast<std::size_t>(c.launched)]);
  }
}

// Each file written here tests one reason to be left out or renamed: a hidden name, a long name
// with spaces and a semicolon, other extensions, and a directory whose name ends in .ANS.
TEST(Listing, OnlyOrdinaryFilesUnderTheirDosNames) {
  vpc::testing::TempDir dir;
  dir.write("plain.ans", "");
  dir.write(".hidden.ans", "");
  dir.write("long name; rm -rf.ans", "");
  dir.write("NOTANSI.TXT", "");
  dir.write("GAME.EXE", "");
  std::filesystem::create_directory(dir.path() / "FOLDER.ANS");
  auto r = run_menu("space", dir.str());
  std::vector<std::string> names = window_of(*r.machine).names;
  EXPECT_EQ(names, dos_order(dir.str(), ".ANS"));
  // Directory order has been checked by now; sorting lets the names be compared with a fixed list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LONGNA~1.ANS", "PLAIN.ANS"}));

  auto vga = run_menu("down space", dir.str());
  EXPECT_EQ(window_of(*vga.machine).names, (std::vector<std::string>{"GAME.EXE"}));
}

// The tail starts with a count that leaves out the closing CR: "/c " is 3 and "type ART.ANS" is
// 12, giving 0x0F. The compared string is 17 bytes: count, 15 characters, CR.
TEST(Launch, TheTailIsSwitchCThenTheCommand) {
  std::array<uint8_t, 128> tail{};
  ASSERT_TRUE(build_command_tail("type ART.ANS", '/', tail));
  const std::string want = std::string("\x0F/c type ART.ANS\r", 17);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tail.data()), want.size()), want);
  // The longest command that fits: 3 + 123 = 126 counted characters, plus the count byte and the
  // CR, fill all 128 bytes. One more character must be refused.
  EXPECT_TRUE(build_command_tail(std::string(123, 'x'), '/', tail));  // 127 bytes with the CR
  EXPECT_EQ(tail[0], 126);
  EXPECT_EQ(tail[127], '\r');
  EXPECT_FALSE(build_command_tail(std::string(124, 'x'), '/', tail));
}

TEST(Launch, BothKindsRunTheInterpreterNamedByComspec) {
  vpc::testing::TempDir dir;
  dir.write("PIC.ANS", "hello");
  dir.write("DEMO.EXE", std::string("\xCD\x20", 2));  // INT 20h: a .COM image, as DOS runs it
  for (const auto& [keys, command] : {std::pair{"space enter", "C:\\COMMAND.COM /c type PIC.ANS"},
                                      std::pair{"down space enter", "C:\\COMMAND.COM /c DEMO.EXE"}}) {
    std::vector<std::string> execs;
    // The trace hook collects the first field of each exec event. Only the first entry is
    // compared, because the interpreter may go on to start a program of its own.
    run_menu(keys, dir.str(), [&execs](vpc::MachineConfig& c) {
      c.trace = [&execs](const vpc::TraceEvent& e) {
        if (e.event == "exec") execs.push_back(std::get<std::string>(e.fields[0].second));
      };
    });
    ASSERT_FALSE(execs.empty()) << keys;
    EXPECT_EQ(execs[0], command);
  }
}

TEST(Launch, WithoutComspecNothingRunsAndThePromptIsOnTheClearedTopRow) {
  vpc::testing::TempDir dir;
  dir.write("PIC.ANS", "hello");
  // With no interpreter to write anything, the prompt comes on row 1. After a launch that types
  // one line it is on row 2.
  auto r = run_menu("space enter", dir.str(), [](vpc::MachineConfig& c) { c.comspec = false; });
  EXPECT_EQ(cells(*r.machine, 1, 1, 12), "Hit a key...");
  EXPECT_EQ(screen_row(*r.machine, 2), std::string(80, ' '));
  EXPECT_EQ(attr_at(*r.machine, 2, 1), 0x0B);  // cleared in the colour of the last row drawn
}

// Enter is tried both on arrival and after space and down, so neither the first row nor a moved
// highlight may start anything. Comparing the page with the bare picture also shows that no prompt
// was drawn.
TEST(Launch, EnterOnAnEmptyListDoesNothing) {
  vpc::testing::TempDir dir;
  std::vector<std::string> execs;
  auto r = run_menu("space enter space down enter", dir.str(), [&execs](vpc::MachineConfig& c) {
    c.trace = [&execs](const vpc::TraceEvent& e) {
      if (e.event == "exec") execs.push_back(std::get<std::string>(e.fields[0].second));
    };
  });
  EXPECT_TRUE(execs.empty());
  EXPECT_TRUE(page_shows(*r.machine, 0, ansi_list_picture));
}

TEST(Launch, AMissingFileIsReportedByTheInterpreterAndTheMenuGoesOn) {
  vpc::testing::TempDir dir;
  dir.write("GONE.ANS", "x");
  // The file disappears after the list was drawn, just before the interpreter opens it.
  auto r = run_menu("space wait:1s enter", dir.str(), [&dir](vpc::MachineConfig& c) {
    // The hook removes the file while the exec of the type command is being reported. The menu has
    // already chosen the name by then, so the failure falls to the interpreter.
    c.trace = [&dir](const vpc::TraceEvent& e) {
      if (e.event == "exec" && std::get<std::string>(e.fields[0].second).find("type") != std::string::npos)
        std::filesystem::remove(dir.path() / "GONE.ANS");
    };
  });
  EXPECT_EQ(cells(*r.machine, 1, 1, 25), "File not found - GONE.ANS");
  EXPECT_EQ(cells(*r.machine, 2, 1, 12), "Hit a key...");
}

}  // namespace
}  // namespace packmenu::testing
