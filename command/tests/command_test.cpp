// The command interpreter: TYPE, REM, the programs it starts, and what it says when it cannot.
#include "command/command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/testing.h"

namespace {

using vpc::testing::screen_row;

// A program that shows its command tail in brackets, keeps it in `seen` when given one, and
// ends with status 5.
vpc::ProgramMain echo_tail(std::string* seen = nullptr) {
  // The lambda copies the pointer, not the string, so the string behind `seen` must outlive the
  // run that calls it.
  return [seen](std::string_view tail) {
    if (seen) *seen = std::string(tail);
    pc::stdout_write("[" + std::string(tail) + "]\n");
    return 5;
  };
}

std::vector<vpc::ProgramEntry> programs(std::string* seen_tail = nullptr) {
  return {{"COMMAND.COM", &command_main, 0x0400}, {"ECHOARGS.EXE", echo_tail(seen_tail), 0x0100}};
}

// The folder comes before the keys here, while run_program takes the keys first; both are text, so
// a swap would compile. An empty tail brings up the prompt instead of running one command.
vpc::testing::Run run_command(std::string_view tail, const std::string& dir = "", std::string_view keys = "",
                              std::string* seen_tail = nullptr) {
  return vpc::testing::run_program(programs(seen_tail), "COMMAND.COM", keys, dir, vpc::kNever, tail);
}

std::string trimmed_row(const vpc::Machine& m, int row) {
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so erase(0) leaves an
  // empty string.
  std::string s = screen_row(m, row);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST(Type, CopiesTheFileUpToTheFirstCtrlZ) {
  vpc::testing::TempDir dir;
  dir.write("PLAIN.ANS", "\x1B[1;33mhello\x1B[0m\r\nworld\r\n");
  // The length is given by hand: 8 bytes up to and including the Ctrl-Z and 19 after it make 27.
  // Change it along with the text.
  dir.write("SAUCE.ANS", std::string("shown\r\n\x1A"
                                     "SAUCE00 hidden text",
                                     27));
  auto plain = run_command("/c type plain.ans", dir.str());
  EXPECT_EQ(plain.result.exit_status, 0);
  EXPECT_EQ(trimmed_row(*plain.machine, 1), "hello");
  // ANSI yellow (33) is colour 6 in the PC's order, and bold adds 8: 6 + 8 = 0x0E on black.
  EXPECT_EQ(vpc::testing::attr_at(*plain.machine, 1, 1), 0x0E);
  EXPECT_EQ(trimmed_row(*plain.machine, 2), "world");
  auto sauce = run_command("/c type SAUCE.ANS", dir.str());
  EXPECT_EQ(trimmed_row(*sauce.machine, 1), "shown");
  EXPECT_EQ(trimmed_row(*sauce.machine, 2), "");
  // cursor_row() counts from 0 while screen_row counts from 1, so 1 here is the row read as 2 just
  // above: the line end before the Ctrl-Z was still carried out.
  EXPECT_EQ(sauce.machine->cursor_row(), 1);
}

// Each ESC[6n of a shown file types a report; left in the buffer, the program that showed the
// file would read them as keys. The keys the user typed stay.
TEST(Type, ReportsAFileAskedForAreTakenBackAndTypedKeysStay) {
  vpc::testing::TempDir dir;
  // The last request stands at the very end of the file, so its report has no later output to
  // follow it before TYPE finishes.
  dir.write("ASKS.ANS", "\x1B[6none\x1B[5;5H\x1B[6ntwo\x1B[6n");
  auto run = run_command("/c type asks.ans", dir.str(), "'ab'");
  // ESC[5;5H counts rows and columns from 1, which leaves four blanks before the word.
  EXPECT_EQ(trimmed_row(*run.machine, 5), "    two");
  std::string left;
  for (const auto& k : run.machine->key_buffer().keys()) left += static_cast<char>(k.ascii);
  EXPECT_EQ(left, "ab");
}

TEST(Type, CtrlCEndsTheFileAndTheInterpreter) {
  vpc::testing::TempDir dir;
  std::string lines;
  // The file has to be long enough that TYPE is still writing when Ctrl+C comes after 100 ms; a
  // short one would end first and show no ^C.
  for (int i = 0; i < 20000; ++i) lines += "line " + std::to_string(i) + "\r\n";
  dir.write("LONG.ANS", lines);
  auto run = run_command("/c type long.ans", dir.str(), "wait:100ms ctrl-c");
  EXPECT_EQ(run.result.ended, vpc::Ended::exit);
  // ^C where the output stopped, the cursor on the next row; the end of the file never shown.
  const std::string stopped = trimmed_row(*run.machine, run.machine->cursor_row());
  // The zero-based cursor row, used as a one-based row number, names the row just above the
  // cursor, which is where the ^C stands.
  EXPECT_TRUE(stopped.ends_with("^C")) << stopped;
  // 19999 is the number of the last line and part of no other, so finding it would mean the file
  // ran to its end.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(trimmed_row(*run.machine, row).find("19999"), std::string::npos);
  EXPECT_TRUE(run.machine->key_buffer().empty());
}

// The cells a file gives when its bytes (up to a Ctrl-Z) are written straight to the console.
int write_directly(const std::string& bytes) {
  // As unsigned char, the bytes from 80h up, such as line-drawing characters, stay positive when
  // widened.
  for (unsigned char c : bytes) {
    if (c == 0x1A) break;
    pc::dos_putchar(c);
  }
  return 0;
}

TEST(Type, EveryDemoScreenShowsAsItsBytesWrittenToTheConsole) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DEMO_CONTENT_DIR)) {
    if (entry.path().extension() != ".ANS") continue;
    ++files;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string reference_bytes = bytes.str();
    auto reference = vpc::testing::run_program(
        {{"REF.EXE", [&](std::string_view) { return write_directly(reference_bytes); }, 0x100}}, "REF.EXE");
    // The name goes into the command line as it is, so a demo file with a blank in its name would
    // be refused as too many parameters.
    auto typed = run_command("/c type " + name, DEMO_CONTENT_DIR);
    EXPECT_EQ(typed.result.exit_status, 0);
    EXPECT_TRUE(typed.machine->vga().text == reference.machine->vga().text);
    EXPECT_EQ(typed.machine->cursor_row(), reference.machine->cursor_row());
    EXPECT_EQ(typed.machine->cursor_column(), reference.machine->cursor_column());
  }
  // Without a lower bound, a folder holding no .ANS files would pass with nothing compared.
  EXPECT_GE(files, 5);
}

TEST(Type, ASequenceCutByTheReadBufferStillWorks) {
  vpc::testing::TempDir dir;
  // 510 characters leave room for just ESC and [ in type_file's first 512-byte read; 31mR comes
  // with the second, so the console must keep a half-read sequence between two writes.
  std::string file(510, 'x');
  file += "\x1B[31mR";  // the escape sequence straddles the first 512 bytes
  dir.write("SPLIT.ANS", file);
  auto r = run_command("/c type SPLIT.ANS", dir.str());
  // 510 = 6 * 80 + 30, so the R lands on row 7, column 31, counted from 1.
  EXPECT_EQ(vpc::testing::char_at(*r.machine, 7, 31), 'R');
  EXPECT_EQ(vpc::testing::attr_at(*r.machine, 7, 31), 0x04);
}

TEST(Interpreter, ReportsWhatItCannotShowOrRunInItsOwnWords) {
  vpc::testing::TempDir dir;
  dir.write("SHORTMZ.EXE", "MZ");
  // This file exists, yet naming it as a command fails: run_program makes candidates only for
  // .COM, .EXE or no extension, so EXEC is never tried.
  dir.write("README.TXT", "text");
  dir.write("Überblick.ANS", "art");
  std::filesystem::create_directory(dir.path() / "FOLDER.ANS");
  // ECHO.EXE, type.com and rem.exe carry an extension, so run_plain_line sends them to run_program
  // before it looks at the built-in names. In the alias case the literal is split after \x81
  // because the b and e that follow are hex digits and would be read into the escape.
  const struct {
    const char* line;
    const char* says;
  } cases[] = {
      {"/c type NOPE.ANS", "File not found - NOPE.ANS"},
      {"/c type folder.ans", "File not found - FOLDER.ANS"},
      {"/c type ../../etc/passwd", "File not found - ../../ETC/PASSWD"},
      {"/c type CON", "File not found - CON"},
      {"/c type", "Required parameter missing"},
      {"/c type A.ANS B.ANS", "Too many parameters - B.ANS"},
      {"/c NOPE.EXE", "Bad command or file name"},
      {"/c ECHO.EXE hello", "Bad command or file name"},
      {"/c type.com x.ans", "Bad command or file name"},
      {"/c rem.exe", "Bad command or file name"},
      {"/c README.TXT", "Bad command or file name"},
      // A header cut short is DOS's own complaint, not a missing header.
      {"/c SHORTMZ.EXE", "Error in EXE file"},
      // The host's name of a file with an alias, typed in code page 437 as the host converts it.
      {"/c type \x81" "berblick.ANS", "File not found - \u00fc" "BERBLICK.ANS (its DOS name is \u00dc" "BERBL~1.ANS)"},
      {"/c ECHOARGS.EXE "
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxx",
       "Command line too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto r = run_command(c.line, dir.str());
    EXPECT_EQ(r.result.exit_status, 1);
    EXPECT_EQ(trimmed_row(*r.machine, 1), c.says);
    EXPECT_EQ(r.machine->cursor_row(), 1);  // each message ends its line
  }
}

TEST(Interpreter, StartsProgramsWithTheirTailAndPassesOnTheirStatus) {
  // The tail starts right where the name ends, with its blanks: "echoargs.exe  spaced  " gives "
  // spaced", since only the ends of the whole line are trimmed, and ECHOARGS/x ends its name at
  // the slash.
  const struct {
    const char* line;
    const char* tail;
  } cases[] = {
      {"/c ECHOARGS.EXE", ""},
      {"/c echoargs one two", " one two"},
      {"/C ECHOARGS/x", "/x"},
      {"   /c   echoargs.exe  spaced  ", "  spaced"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A tail can rightly be empty, as in the first case, so the string starts with a text that
    // only a program that ran replaces.
    std::string seen = "not run";
    auto r = run_command(c.line, "", "", &seen);
    EXPECT_EQ(r.result.exit_status, 5);
    EXPECT_EQ(seen, c.tail);
  }
  // A program of a built-in command's name runs; the bare name stays the command.
  std::string seen;
  auto programs_named_like_commands = programs();
  programs_named_like_commands.push_back({"TYPE.EXE", echo_tail(&seen), 0x0100});
  programs_named_like_commands.push_back({"ECHO.EXE", echo_tail(&seen), 0x0100});
  for (const char* line : {"/c TYPE.EXE x.ans", "/c echo.exe x.ans"}) {
    SCOPED_TRACE(line);
    // Both lines expect the same tail, so without this reset the second could pass on what the
    // first left.
    seen = "not run";
    auto r = vpc::testing::run_program(programs_named_like_commands, "COMMAND.COM", "", "", vpc::kNever, line);
    EXPECT_EQ(r.result.exit_status, 5);
    EXPECT_EQ(seen, " x.ans");
  }
  // The built-in drops the blank before its text and adds no brackets, so this row also shows that
  // ECHO.EXE did not run.
  auto echo = vpc::testing::run_program(programs_named_like_commands, "COMMAND.COM", "", "", vpc::kNever, "/c echo x.ans");
  EXPECT_EQ(trimmed_row(*echo.machine, 1), "x.ans");
}

TEST(Interpreter, ARemarkDoesNothingAndSucceeds) {
  for (const char* line : {"/c rem", "/c REM echoargs and NOPE.EXE", "/c rem/x"}) {
    SCOPED_TRACE(line);
    std::string seen = "not run";
    auto r = run_command(line, "", "", &seen);
    EXPECT_EQ(r.result.exit_status, 0);
    EXPECT_EQ(seen, "not run");
    EXPECT_EQ(trimmed_row(*r.machine, 1), "");
    // Row 0 means that not even a line end was written.
    EXPECT_EQ(r.machine->cursor_row(), 0);
  }
}

TEST(Interpreter, WithoutACommandItPromptsUntilExit) {
  vpc::testing::TempDir dir;
  dir.write("HI.ANS", "hi there\r\n");
  // The prompt writes a line end before itself, so it first stands on row 2. The file fills row 3
  // and leaves the cursor on row 4, the next prompt is on row 5, and the lone Enter, an empty line
  // that does nothing, puts the last one on row 7.
  auto r = run_command("", dir.str(), "'type hi.ans' enter enter 'exit' enter");
  EXPECT_EQ(r.result.ended, vpc::Ended::exit);
  EXPECT_EQ(trimmed_row(*r.machine, 2), "C:\\>type hi.ans");
  EXPECT_EQ(trimmed_row(*r.machine, 3), "hi there");
  EXPECT_EQ(trimmed_row(*r.machine, 5), "C:\\>");
  EXPECT_EQ(trimmed_row(*r.machine, 7), "C:\\>exit");
}

}  // namespace

namespace {

// CD, MD and RD at the prompt, which shows where it is; DOS's words where they fail.
TEST(Folders, CdMdRdAtThePromptWithDosMessages) {
  const struct {
    bool folders;  // M\\DATA there at the start
    const char* keys;
    std::vector<std::string> rows;  // the rows that are not blank
  } sessions[] = {
      {false, "'md m' enter 'cd m' enter 'md data' enter 'cd data' enter 'cd' enter 'cd ..\\..\\..' enter 'exit' enter",
       {"C:\\>md m", "C:\\>cd m", "C:\\M>md data", "C:\\M>cd data", "C:\\M\\DATA>cd", "C:\\M\\DATA",
        "C:\\M\\DATA>cd ..\\..\\..", "C:\\>exit"}},
      {true, "'cd m\\nosuch' enter 'md m' enter 'rd m' enter 'rd' enter 'cd a:\\' enter 'exit' enter",
       {"C:\\>cd m\\nosuch", "Invalid directory", "C:\\>md m", "Unable to create directory", "C:\\>rd m",
        "Invalid path, not directory, or directory not empty", "C:\\>rd", "Required parameter missing",
        "C:\\>cd a:\\", "Invalid drive specification", "C:\\>exit"}},
      {true, "'cd m' enter 'type ..\\top.txt' enter 'cd..' enter 'rd m\\data' enter 'exit' enter",
       {"C:\\>cd m", "C:\\M>type ..\\top.txt", "top of the pack", "C:\\M>cd..", "C:\\>rd m\\data", "C:\\>exit"}},
  };
  for (const auto& session : sessions) {
    vpc::testing::TempDir dir;
    dir.write("TOP.TXT", "top of the pack");
    if (session.folders) std::filesystem::create_directories(dir.path() / "M" / "DATA");
    auto r = run_command("", dir.str(), session.keys);
    // Blank rows are dropped because the line end before each prompt leaves some, depending on
    // whether the command before it wrote anything.
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row)
      if (!trimmed_row(*r.machine, row).empty()) rows.push_back(trimmed_row(*r.machine, row));
    EXPECT_EQ(rows, session.rows) << session.keys;
    // M outlives each session: the first makes it, in the second RD fails because it still holds
    // DATA, and the third removes only DATA.
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "M")) << session.keys;
  }
}

}  // namespace
