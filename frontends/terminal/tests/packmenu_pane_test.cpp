// The pack menu used in a tmux pane from start to end: menu, an ANSI file shown, the intro run
// from the VGA list and watched in half blocks, back to the menu and out; a DOS program of the
// list run on the processor and watched the same way.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "tmux_pane.h"

namespace {

using terminal::testing::Pane;
using terminal::testing::quoted;
using terminal::testing::shell;
using terminal::testing::dumped_screen;
using terminal::testing::without_trailing_blank_rows;

const std::string kPackmenu = PACKMENU_BINARY;
const std::string kCommand = COMMAND_BINARY;

// The screen when the headless run with these keys has used them up and waits for more.
std::vector<std::string> headless_screen(const std::string& dir, const std::string& keys) {
  const std::string dump = dir + "/../headless.json";
  shell(quoted(kPackmenu) + " --video=none --dir=" + quoted(dir) + " --dump=" + quoted(dump) +
        (keys.empty() ? "" : " --keys=" + quoted(keys)));
  return dumped_screen(dump);
}

int count(const std::vector<std::string>& rows, const std::string& what) {
  int n = 0;
  for (const auto& row : rows)
    for (std::size_t at = row.find(what); at != std::string::npos; at = row.find(what, at + what.size())) ++n;
  return n;
}

TEST(PackMenuInAPane, UsableFromStartToEnd) {
  if (!terminal::testing::have_tmux())
    GTEST_SKIP() << "tmux is not installed; the terminal tests run in tmux panes";
  vpc::testing::TempDir root;
  const std::string pack = root.str() + "/pack";
  std::filesystem::create_directories(pack);
  {
    std::ofstream(pack + "/ART.ANS", std::ios::binary) << "\x1b[2J\x1b[1;33mhello from the pack\x1b[0m\r\n";
    // Marked as the built-in intro, as the demo pack's file is.
    std::ofstream(pack + "/LOADER.EXE", std::ios::binary) << "MZ ARTPACK-BUILTIN:LOADER.EXE";
  }
  const auto menu = headless_screen(pack, "");
  const auto shown = headless_screen(pack, "space enter");
  ASSERT_FALSE(menu.empty());
  ASSERT_FALSE(shown.empty());

  Pane pane(80, 25, quoted(kPackmenu) + " --video=terminal --speed=max --dir=" + quoted(pack));
  const auto shows = [&](const std::vector<std::string>& screen) {
    return pane.wait_for([&] { return without_trailing_blank_rows(pane.capture()) == screen; });
  };
  ASSERT_TRUE(shows(menu)) << "the title and menu as the headless run shows them";

  pane.send("Space");
  ASSERT_TRUE(pane.wait_for_text("ART.ANS"));
  pane.send("Enter");
  ASSERT_TRUE(pane.wait_for_text("Hit a key..."));
  EXPECT_TRUE(shows(shown)) << "the file as the console drew it, and the prompt";

  pane.send("x");
  ASSERT_TRUE(pane.wait_for_text("ART.ANS"));
  pane.send("Escape");
  ASSERT_TRUE(shows(menu));

  // The intro from the VGA list, in mode 13h: the picture in half blocks.
  pane.send("Down");
  pane.send("Space");
  ASSERT_TRUE(pane.wait_for_text("LOADER.EXE"));
  pane.send("Enter");
  ASSERT_TRUE(pane.wait_for([&] { return count(pane.capture(), "\u2580") > 500; })) << "no picture";
  pane.send("Space");
  ASSERT_TRUE(pane.wait_for_text("Hit a key..."));
  pane.send("x");
  ASSERT_TRUE(pane.wait_for_text("LOADER.EXE"));
  pane.send("Escape");
  ASSERT_TRUE(shows(menu));

  pane.send("PageDown");  // to "Exit Menu"
  pane.send("Space");
  ASSERT_TRUE(pane.wait_until_ended());
  EXPECT_EQ(pane.exit_status(), 0);
  EXPECT_TRUE(pane.modes_restored());
  EXPECT_EQ(pane.format("#{alternate_on} #{cursor_flag}"), "0 1");
}

// A DOS program of the pack's own (not one of ours) from the VGA list: its mode 13h picture in
// half blocks, the colours of its stripes as the terminal shows them, then a key ends it and the
// menu's prompt follows its line.
TEST(PackMenuInAPane, RunsADosProgramFromTheVgaList) {
  if (!terminal::testing::have_tmux())
    GTEST_SKIP() << "tmux is not installed; the terminal tests run in tmux panes";
  vpc::testing::TempDir root;
  const std::string pack = root.str() + "/pack";
  std::filesystem::create_directories(pack);
  std::filesystem::copy_file(GUEST_PICTURE, pack + "/GUESTPIC.EXE");
  Pane pane(80, 25, quoted(kPackmenu) + " --video=terminal --speed=max --dir=" + quoted(pack));
  ASSERT_TRUE(pane.wait_for_text("View"));
  pane.send("Down");
  pane.send("Space");
  ASSERT_TRUE(pane.wait_for_text("GUESTPIC.EXE"));
  pane.send("Enter");
  // The picture's 25 stripes, one a row of cells, in the background colours the terminal has
  // nearest to theirs (a 256-colour terminal gives some two stripes the same one).
  const auto stripes = [&] {
    std::set<std::string> backgrounds;
    for (const auto& row : pane.capture(true)) {
      const auto middle = row.find("48;", row.size() / 2);
      if (middle != std::string::npos) backgrounds.insert(row.substr(middle, row.find('m', middle) - middle));
    }
    return backgrounds.size();
  };
  ASSERT_TRUE(pane.wait_for([&] { return stripes() >= 15 && !pane.shows_text("GUESTPIC.EXE"); }))
      << "no picture: " << stripes() << " colours";
  pane.send("Space");
  ASSERT_TRUE(pane.wait_for_text("Hit a key..."));
  EXPECT_TRUE(pane.shows_text("GUEST PICTURE DONE"));
  pane.send("x");
  ASSERT_TRUE(pane.wait_for_text("GUESTPIC.EXE"));
  pane.send("Escape");
  pane.send("PageDown");
  pane.send("Space");
  ASSERT_TRUE(pane.wait_until_ended());
  EXPECT_EQ(pane.exit_status(), 0);
}

// A file typed with the interpreter in a terminal stays on the screen until a key, as a person
// looking at it expects; --no-hold gives the terminal back at once, for scripts.
TEST(CommandInAPane, ATypedFileStaysUntilAKeyUnlessNotHeld) {
  if (!terminal::testing::have_tmux())
    GTEST_SKIP() << "tmux is not installed; the terminal tests run in tmux panes";
  vpc::testing::TempDir pack;
  std::ofstream(pack.path() / "ART.ANS", std::ios::binary) << "\x1b[2J\x1b[1;33mhello from the pack\x1b[0m\r\n";
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "default" : "--no-hold");
    Pane pane(80, 25, quoted(kCommand) + " --video=terminal --speed=max " + (held ? "" : "--no-hold ") +
                          "--dir=" + quoted(pack.str()) + " /c type ART.ANS");
    ASSERT_TRUE(pane.wait_for_text("hello from the pack"));
    if (held) {
      EXPECT_FALSE(pane.wait_for([&] { return pane.shows_text("after"); }, std::chrono::milliseconds(1500)))
          << "the file's screen went at once";
      pane.send("x");
    }
    ASSERT_TRUE(pane.wait_until_ended());
    EXPECT_EQ(pane.exit_status(), 0);
  }
}

}  // namespace
