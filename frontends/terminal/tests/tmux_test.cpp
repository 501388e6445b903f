// The front end in a real terminal: programs run in a tmux pane, typed at with tmux's own key
// sequences, and compared with the headless run of the same program.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <fstream>

#include "tmux_pane.h"

namespace {

using terminal::testing::Pane;
using terminal::testing::quoted;
using terminal::testing::shell;
using terminal::testing::dumped_screen;
using terminal::testing::without_trailing_blank_rows;

const std::string kProbe = TERMINAL_PROBE;

// An ANSI file with what a host terminal would act on: a title, a clipboard write, a device
// status request, DCS, mode changes, a bell, a raw Esc and an 8-bit CSI. The virtual console
// draws what its driver makes of them; none of it may reach the terminal.
const std::string kHostile =
    "\x1b[2J"
    "title \x1b]0;PWNED-TITLE\x07 end\r\n"
    "clipboard \x1b]52;c;UFdORUQ=\x07 end\r\n"
    "dcs \x1bP1$qm\x1b\\ end\r\n"
    "modes \x1b[?1049l\x1b[?25l\x1b[?7l\x1b[0c end\r\n"
    "raw \x07 \x1b \x9b"
    "31m \x1b[31mred\x1b[0m end\r\n";

// The screen of page 0 when the headless run of the same program ends.
std::vector<std::string> headless_screen(const std::string& program, const std::string& dir) {
  const std::string dump = dir + "/headless.json";
  shell(quoted(kProbe) + " " + program + " --video=none --dir=" + quoted(dir) + " --dump=" + quoted(dump));
  return dumped_screen(dump);
}

// The probe in the pane, exec'd by a shell that notes its pid first.
std::string probe_in_pane(const std::string& program, const std::string& dir) {
  return "sh -c " + quoted("echo $$ > @DIR@/pid; exec " + quoted(kProbe) + " " + program +
                           " --video=terminal --speed=max --dir=" + quoted(dir));
}

void expect_restored(const Pane& pane) {
  EXPECT_TRUE(pane.modes_restored()) << "the terminal's stty modes were not put back";
  EXPECT_EQ(pane.format("#{alternate_on}"), "0") << "still on the alternate screen";
  EXPECT_EQ(pane.format("#{cursor_flag}"), "1") << "cursor left hidden";
  EXPECT_EQ(pane.format("#{wrap_flag}"), "1") << "auto-wrap left off";
  // What the shell prints afterwards comes out in the terminal's own colours.
  bool found = false;
  for (const auto& row : pane.capture(true)) {
    if (row.find("after") == std::string::npos) continue;
    found = true;
    // tmux writes a line's colours as changes from the line before; changes back to the
    // defaults are no colours.
    std::string plain = row;
    for (const char* reset : {"\x1b[0m", "\x1b[39m", "\x1b[49m"})
      for (std::size_t at; (at = plain.find(reset)) != std::string::npos;)
        plain.erase(at, std::strlen(reset));
    EXPECT_EQ(plain, "after") << "colours left set";
  }
  EXPECT_TRUE(found) << "the shell's line after the run is missing";
  EXPECT_EQ(pane.line_read_after(), "typed line") << "the shell cannot read a line";
  // The echo reaches the pane through tmux's own reading of the terminal, which may come after
  // the shell has read the line.
  EXPECT_TRUE(pane.wait_for_text("typed line")) << "typing is not echoed";
}

class TerminalPane : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!terminal::testing::have_tmux())
      GTEST_SKIP() << "tmux is not installed; the terminal tests run in tmux panes";
    art.write("HOSTILE.ANS", kHostile);
    expected = headless_screen("SHOW.EXE", art.str());
    ASSERT_FALSE(expected.empty()) << "the headless run gave no dump";
  }
  bool shows_expected(const Pane& pane) const {
    return without_trailing_blank_rows(pane.capture()) == expected;
  }

  vpc::testing::TempDir art;
  std::vector<std::string> expected;
};

TEST_F(TerminalPane, ShowsTheHeadlessScreenAndKeepsAFilesSequencesFromTheTerminal) {
  Pane pane(80, 25, probe_in_pane("SHOW.EXE", art.str()));
  ASSERT_TRUE(pane.wait_for([&] { return shows_expected(pane); }));
  EXPECT_EQ(without_trailing_blank_rows(pane.capture()), expected);
  EXPECT_NE(expected[0].find("\u2190]0;PWNED-TITLE"), std::string::npos)
      << "the console shows the Esc as its glyph";
  EXPECT_EQ(pane.format("#{pane_title}").find("PWNED"), std::string::npos)
      << "the file set the terminal's title";
  EXPECT_EQ(terminal::testing::trim_right(pane.tmux("list-buffers")), "") << "the file wrote the clipboard";
  // A frame's cells and then its cursor go out in one write, which tmux may read in parts.
  const std::string cursor = "#{alternate_on} #{cursor_flag} #{cursor_x},#{cursor_y}";
  pane.wait_for([&] { return pane.format(cursor) == "1 1 40,22"; });
  EXPECT_EQ(pane.format(cursor), "1 1 40,22") << "the cursor stands where the program put it";

  pane.send("q");
  ASSERT_TRUE(pane.wait_until_ended());
  EXPECT_EQ(pane.exit_status(), 0);
  // What the program left on screen stays above the prompt, as it would on DOS.
  const auto after = pane.capture();
  ASSERT_GT(after.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + static_cast<long>(expected.size())),
            expected);
  EXPECT_EQ(after[expected.size()], "after");
  expect_restored(pane);
}

TEST_F(TerminalPane, ColoursAreTheVgaPaletteInTrueColour) {
  Pane pane(80, 25, "export COLORTERM=truecolor\n" + probe_in_pane("SHOW.EXE", art.str()));
  ASSERT_TRUE(pane.wait_for([&] { return shows_expected(pane); }));
  const auto rows = pane.capture(true);
  ASSERT_GT(rows.size(), 5u);
  EXPECT_NE(rows[4].find("38;2;170;0;0mred"), std::string::npos) << "the console's red: " << rows[4];
  pane.send("q");
  ASSERT_TRUE(pane.wait_until_ended());
}

TEST_F(TerminalPane, TooSmallTerminalWaitsForRoomThenShowsTheScreen) {
  Pane pane(80, 24, probe_in_pane("SHOW.EXE", art.str()));
  ASSERT_TRUE(pane.wait_for_text("needs a terminal of 80x25"));
  EXPECT_TRUE(pane.wait_for_text("this one has 80x24"));
  pane.resize(80, 25);
  ASSERT_TRUE(pane.wait_for([&] { return shows_expected(pane); }));
  pane.send("q");
  ASSERT_TRUE(pane.wait_until_ended());
  EXPECT_EQ(pane.exit_status(), 0);
}

TEST_F(TerminalPane, KeysArriveAsTheBiosGivesThem) {
  Pane pane(80, 25, "sh -c " + quoted("exec " + quoted(kProbe) + " KEYS.EXE --video=terminal --speed=max"));
  ASSERT_TRUE(pane.wait_for_text("keys:"));
  pane.send("Up Down PageUp PageDown F1 F5 F12 Home End BSpace Tab");
  ASSERT_TRUE(pane.wait_for_text("0F09"));
  pane.send("Escape");  // alone: it comes through once its short wait is over
  ASSERT_TRUE(pane.wait_for_text("011B"));
  pane.send("Enter C-z a");
  pane.send_text("\u00e9");
  ASSERT_TRUE(pane.wait_for_text("0082"));
  const auto rows = pane.capture();
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[1], "4800  5000  4900  5100  3B00  3F00  8600  4700  4F00  0E08  0F09  011B  1C0D");
  EXPECT_EQ(rows[2], "2C1A  1E61  0082");
  pane.send("q");
  ASSERT_TRUE(pane.wait_until_ended());
  EXPECT_EQ(pane.exit_status(), 0);
}

TEST_F(TerminalPane, EveryWayOutPutsTheTerminalBack) {
  struct Way {
    const char* name;
    int signal;        // sent to the program, or 0
    const char* keys;  // typed, when no signal
    int status;        // as the shell reports it
  };
  const Way ways[] = {
      {"SIGTERM", SIGTERM, nullptr, 128 + SIGTERM},
      {"SIGHUP", SIGHUP, nullptr, 128 + SIGHUP},
      {"SIGINT", SIGINT, nullptr, 128 + SIGINT},
      {"Ctrl+\\", 0, "C-\\\\", 0},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Pane pane(80, 25, probe_in_pane("SHOW.EXE", art.str()));
    ASSERT_TRUE(pane.wait_for([&] { return shows_expected(pane); }));
    if (way.signal) {
      ASSERT_GT(pane.command_pid(), 0);
      ::kill(pane.command_pid(), way.signal);
    } else {
      pane.send(way.keys);
    }
    ASSERT_TRUE(pane.wait_until_ended());
    EXPECT_EQ(pane.exit_status(), way.status);
    expect_restored(pane);
  }
}

// With --hold a run that has ended keeps its screen until a key, which goes to nobody: not to
// the program, which has ended, nor to the shell after it.
TEST_F(TerminalPane, HeldRunKeepsItsScreenUntilAKey) {
  Pane pane(80, 25, probe_in_pane("SHOW.EXE --hold", art.str()));
  ASSERT_TRUE(pane.wait_for([&] { return shows_expected(pane); }));
  pane.send("q");
  EXPECT_FALSE(pane.wait_for([&] { return pane.shows_text("after"); }, std::chrono::milliseconds(1500)))
      << "the run did not hold its last screen";
  EXPECT_EQ(without_trailing_blank_rows(pane.capture()), expected);
  pane.send("x");
  ASSERT_TRUE(pane.wait_until_ended());
  EXPECT_EQ(pane.exit_status(), 0);
  expect_restored(pane);
  EXPECT_EQ(pane.line_read_after(), "typed line") << "the key that ended the hold reached the shell";
}

TEST_F(TerminalPane, CrashInTheProgramPutsTheTerminalBack) {
  for (const char* key : {"a", "s"}) {
    SCOPED_TRACE(key);
    Pane pane(80, 25, probe_in_pane("CRASH.EXE", art.str()));
    ASSERT_TRUE(pane.wait_for_text("crash:"));
    pane.send(key);
    ASSERT_TRUE(pane.wait_until_ended());
    EXPECT_NE(pane.exit_status(), 0);
    expect_restored(pane);
  }
}

}  // namespace
