// Pictures of a whole run as a user makes them from the command line: the scrollback of a long
// ANSI file, decoded back to pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "picture.h"
#include "scratch_dir.h"
#include "spawn.h"

namespace {

namespace fs = std::filesystem;

class Pictures : public tests::ScratchDir {
 protected:
  Pictures() : ScratchDir("pictures") {}
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
};

// The ANSI colours 0-7 as the default DAC shows them.
constexpr uint32_t kColours[8] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA};

TEST_F(Pictures, ScrollbackHoldsEveryRowTheConsoleWroteWithTheFinalScreenAtTheBottom) {
  // 40 rows of exactly 80 columns, each wrapping at once onto the next row, each on its own
  // background; the first row blinks. Then the prompt's blank row: 41 rows, 16 scrolled off.
  std::string art = "\x1b[2J";
  for (int row = 0; row < 40; ++row) {
    char line[128];
    std::snprintf(line, sizeof line, "\x1b[0;%s1;37;4%dm%02d", row == 0 ? "5;" : "", (row % 7) + 1, row);
    art += line + std::string(78, ' ');
  }
  art += "\x1b[0m";
  write("LONG.ANS", art);
  const fs::path out = dir_ / "long.png", shot = dir_ / "shot.png";
  const tests::Spawned r = tests::spawn(COMMAND_BIN, {"--video=none", "--dir=" + dir_.string(), "--scrollback=" + out.string(),
                                                      "--screenshot=" + shot.string(), "/c", "type", "LONG.ANS"});
  ASSERT_EQ(r.status, 0) << r.err;
  tests::Picture p, screen;
  ASSERT_TRUE(tests::load_png(out.string(), p));
  ASSERT_TRUE(tests::load_png(shot.string(), screen));
  EXPECT_EQ(p.depth, 4);
  ASSERT_EQ(p.width, 720);
  ASSERT_EQ(p.height, 41 * 16);
  for (int row = 0; row < 40; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(p.at(700, row * 16 + 8), kColours[(row % 7) + 1]);
    // The row's number in bright white (the first row's in its on phase).
    int lit = 0;
    for (int y = row * 16; y < row * 16 + 16; ++y)
      for (int x = 0; x < 18; ++x) lit += p.at(x, y) == 0xFFFFFF;
    EXPECT_GT(lit, 20);
  }
  // The last 25 rows are the final screen, dot for dot, but for the cursor.
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 720; ++x)
      if (y / 16 != 24) {
        ASSERT_EQ(p.at(x, 16 * 16 + y), screen.at(x, y)) << x << "," << y;
      }
}

TEST_F(Pictures, AScrollbackThatCannotBeWrittenFailsBeforeTheRun) {
  const tests::Spawned r = tests::spawn(COMMAND_BIN, {"--video=none", "--dir=" + dir_.string(),
                                                      "--scrollback=" + (dir_ / "no" / "such.png").string(), "/c", "type", "X"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--scrollback"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

}  // namespace
