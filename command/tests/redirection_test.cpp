// The interpreter's < and >: a program reads its standard input from a file of the folder and
// writes its standard output to one, and the interpreter takes the console back afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "command/command.h"
#include "platform/testing.h"

namespace {

namespace fs = std::filesystem;

// Reads standard input to its end and writes it back in capitals, then its tail in brackets;
// ends with status 3.
int upcase(std::string_view tail) {
  std::string out;
  for (int c; (c = pc::stdin_getc()) >= 0;) out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  pc::stdout_write(out + "[" + std::string(tail) + "]\n");
  return 3;
}

// What a program learns of its handles 0 and 1, printed to the screen through handle 2.
int handles(std::string_view) {
  std::string out = pc::dos_is_device(0) ? "in:device " : "in:file ";
  out += pc::dos_is_device(1) ? "out:device\r\n" : "out:file\r\n";
  pc::dos_write(2, out.data(), static_cast<int>(out.size()));
  return 0;
}

std::vector<vpc::ProgramEntry> programs() {
  return {{"COMMAND.COM", &command_main, 0x0400},
          {"UPCASE.EXE", &upcase, 0x0100},
          {"HANDLES.EXE", &handles, 0x0100}};
}

vpc::testing::Run run_command(std::string_view tail, const vpc::testing::TempDir& dir, std::string_view keys = "") {
  return vpc::testing::run_program(programs(), "COMMAND.COM", keys, dir.str(), vpc::kNever, tail);
}

std::string trimmed_row(const vpc::Machine& m, int row) {
  std::string s = vpc::testing::screen_row(m, row);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST(Redirection, FeedsAProgramAFileAndCatchesItsOutput) {
  const struct {
    const char* line;
    const char* before;  // OUT.TXT before the run, or nullptr
    const char* out;     // OUT.TXT after it
    int status;
  } cases[] = {
      {"/c upcase < in.txt > out.txt", nullptr, "ONE\r\nTWO\r\n[]\r\n", 3},
      {"/c upcase<in.txt>out.txt", nullptr, "ONE\r\nTWO\r\n[]\r\n", 3},
      {"/c upcase.exe a b <IN.TXT c> Out.Txt", nullptr, "ONE\r\nTWO\r\n[ a b c]\r\n", 3},
      {"/c upcase < in.txt > out.txt", "old contents that are longer", "ONE\r\nTWO\r\n[]\r\n", 3},
      {"/c upcase < in.txt >> out.txt", "old\r\n", "old\r\nONE\r\nTWO\r\n[]\r\n", 3},
      {"/c upcase < in.txt >>out.txt", nullptr, "ONE\r\nTWO\r\n[]\r\n", 3},
      {"/c echo hello there > out.txt", nullptr, "hello there\r\n", 0},
      {"/c type in.txt > out.txt", nullptr, "one\r\ntwo\r\n", 0},
      {"/c upcase < empty.txt > out.txt", nullptr, "[]\r\n", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    vpc::testing::TempDir dir;
    dir.write("IN.TXT", "one\r\ntwo\r\n\x1A" "after the end");
    dir.write("EMPTY.TXT", "");
    if (c.before) dir.write("OUT.TXT", c.before);
    auto r = run_command(c.line, dir);
    EXPECT_EQ(r.result.exit_status, c.status);
    EXPECT_EQ(dir.read("OUT.TXT"), c.out);
    // Nothing of it on the screen.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(trimmed_row(*r.machine, row), "") << row;
  }
}

TEST(Redirection, InputAloneAndOutputAloneLeaveTheOtherOnTheConsole) {
  vpc::testing::TempDir dir;
  dir.write("IN.TXT", "from the file\r\n");
  auto in = run_command("/c upcase < in.txt", dir);
  EXPECT_EQ(in.result.exit_status, 3);
  EXPECT_EQ(trimmed_row(*in.machine, 1), "FROM THE FILE");
  EXPECT_EQ(trimmed_row(*in.machine, 2), "[]");
  // Typed at the keyboard, echoed by the line editor, the output in the file.
  auto out = run_command("/c upcase > out.txt", dir, "'typed' enter ctrl-z enter");
  EXPECT_EQ(out.result.exit_status, 3);
  EXPECT_EQ(trimmed_row(*out.machine, 1), "typed");
  EXPECT_EQ(dir.read("OUT.TXT"), "TYPED\r\n[]\r\n");
  auto nul = run_command("/c upcase < nul > NUL", dir);
  EXPECT_EQ(nul.result.exit_status, 3);
  EXPECT_EQ(trimmed_row(*nul.machine, 1), "");
  EXPECT_FALSE(fs::exists(dir.path() / "NUL"));
}

TEST(Redirection, TheChildSeesFilesOnItsHandlesAndTheConsoleComesBack) {
  vpc::testing::TempDir dir;
  dir.write("IN.TXT", "abc\r\n");
  auto r = run_command("", dir,
                       "'handles < in.txt > out.txt' enter 'handles' enter 'upcase < in.txt' enter "
                       "'echo back' enter 'exit' enter");
  EXPECT_EQ(r.result.ended, vpc::Ended::exit);
  EXPECT_EQ(trimmed_row(*r.machine, 3), "in:file out:file");
  EXPECT_EQ(trimmed_row(*r.machine, 6), "in:device out:device");
  EXPECT_EQ(trimmed_row(*r.machine, 9), "ABC");
  EXPECT_EQ(trimmed_row(*r.machine, 13), "back");
  EXPECT_EQ(dir.read("OUT.TXT"), "");
}

TEST(Redirection, AFileThatCannotBeOpenedIsReportedAndNothingRuns) {
  const struct {
    const char* line;
    const char* says;
  } cases[] = {
      {"/c upcase < nope.txt > out.txt", "File not found"},
      {"/c upcase < ../in.txt", "File not found"},
      {"/c upcase > nosuch/out.txt", "File creation error"},
      {"/c upcase > toolongname.txt", "File creation error"},
      {"/c upcase > ro.txt", "Access denied"},
      {"/c upcase >> ro.txt", "Access denied"},
      {"/c upcase >", "Syntax error"},
      {"/c upcase < > out.txt", "Syntax error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    vpc::testing::TempDir outside;
    fs::create_directory(outside.path() / "PACK");
    fs::create_directory(outside.path() / "PACK" / "SUB");
    const std::string pack = (outside.path() / "PACK").string();
    outside.write("IN.TXT", "outside\r\n");
    outside.write("PACK/RO.TXT", "kept");
    fs::permissions(outside.path() / "PACK" / "RO.TXT", fs::perms::owner_read);
    auto r = vpc::testing::run_program(programs(), "COMMAND.COM", "", pack, vpc::kNever, c.line);
    EXPECT_EQ(r.result.exit_status, 1);
    EXPECT_EQ(trimmed_row(*r.machine, 1), c.says);
    EXPECT_EQ(trimmed_row(*r.machine, 2), "");  // the program did not run
    EXPECT_FALSE(fs::exists(outside.path() / "PACK" / "OUT.TXT"));
    EXPECT_FALSE(fs::exists(outside.path() / "OUT.TXT"));
    EXPECT_TRUE(fs::is_empty(outside.path() / "PACK" / "SUB"));
    EXPECT_EQ(outside.read("PACK/RO.TXT"), "kept");
    fs::permissions(outside.path() / "PACK" / "RO.TXT", fs::perms::owner_all);
  }
}

// A DOS program on the processor reads and writes the files through its handles 0 and 1, and
// AH=09h output goes with them; standard error stays on the screen.
TEST(Redirection, ADosProgramOnTheProcessorReadsAndWritesTheFiles) {
  const struct {
    const char* line;
    const char* before;
    const char* out;
  } cases[] = {
      {"/c gupcase < in.txt > out.txt", nullptr, "ONE\r\nTWO\r\ndone\r\n"},
      {"/c GUPCASE.COM <in.txt >>out.txt", "kept\r\n", "kept\r\nONE\r\nTWO\r\ndone\r\n"},
      {"/c gupcase < nul > out.txt", nullptr, "done\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    vpc::testing::TempDir dir;
    fs::copy_file(GUEST_UPCASE, dir.path() / "GUPCASE.COM");
    dir.write("IN.TXT", "one\r\ntwo\r\n");
    if (c.before) dir.write("OUT.TXT", c.before);
    auto r = run_command(c.line, dir);
    EXPECT_EQ(r.result.exit_status, 4);
    EXPECT_EQ(dir.read("OUT.TXT"), c.out);
    EXPECT_EQ(trimmed_row(*r.machine, 1), "to the screen");
    EXPECT_EQ(trimmed_row(*r.machine, 2), "");
  }
  // Without redirection it reads the keyboard through the line editor and writes to the screen.
  vpc::testing::TempDir dir;
  fs::copy_file(GUEST_UPCASE, dir.path() / "GUPCASE.COM");
  auto typed = run_command("/c gupcase", dir, "'hi' enter");
  EXPECT_EQ(typed.result.ended, vpc::Ended::input);  // still reading
  EXPECT_EQ(trimmed_row(*typed.machine, 1), "hi");
  EXPECT_EQ(trimmed_row(*typed.machine, 2), "HI");
}

// What the interpreter says when it cannot run the line stays on the screen.
TEST(Redirection, TheInterpretersOwnMessagesStayOnTheScreen) {
  vpc::testing::TempDir dir;
  auto r = run_command("/c nothere.exe > out.txt", dir);
  EXPECT_EQ(r.result.exit_status, 1);
  EXPECT_EQ(trimmed_row(*r.machine, 1), "Bad command or file name");
  EXPECT_EQ(dir.read("OUT.TXT"), "");
  auto t = run_command("/c type missing.ans > out.txt", dir);
  EXPECT_EQ(trimmed_row(*t.machine, 1), "File not found - MISSING.ANS");
}

}  // namespace
