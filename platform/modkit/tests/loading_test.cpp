// What modsetup answers for every kind of file that may stand under the module's name, and that a
// failed start leaves the timer alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit_fixture.h"
#include "platform/modkit/kit_state.h"

namespace {

using kit_test::Plan;
using kit_test::run_plan;
using vpc::testing::TempDir;

// A linear congruential generator with a fixed seed, so a failing case gives the same bytes on the
// next run. Unsigned arithmetic wraps at 32 bits, and each byte comes from bits 16 to 23 because
// the lowest bits repeat after short cycles.
std::string random_bytes(std::size_t n) {
  std::string s;
  uint32_t x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s += static_cast<char>(x >> 16);
  }
  return s;
}

// Works on its own copy and overwrites in place, so the size stays the same as long as the patch
// fits before the end. A literal passed as the patch ends at its first NUL; a zero byte therefore
// has to come as a std::string with a length.
std::string patched(std::string bytes, std::size_t at, std::string_view with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}

std::string xm_file() {
  std::string s = "Extended Module: exit theme         ";
  s += '\x1A';
  s += "FastTracker v2.00   ";
  // The explicit length keeps the zero bytes, which would otherwise end the literal. The padding
  // below takes the file past 1084 bytes, so a check at offset 1080 finds zeros there, not the end
  // of the file.
  s += std::string("\x04\x01\x14\x01\x00\x00", 6);
  s.resize(2048, '\0');
  return s;
}

std::string s3m_file() {
  std::string s = "exit theme";
  s.resize(28, '\0');
  s += std::string("\x1A\x10\x00\x00", 4);
  s.resize(44, '\0');
  s += "SCRM";
  s.resize(2048, '\0');
  return s;
}

// The flag decides whether a file is written: the missing and the empty case both have no bytes
// and differ only in it.
struct BadFile {
  const char* what;
  std::string bytes;  // empty name below: no file at all
  bool present;
};

TEST(ModSetup, FilesThatAreNotFourChannelModulesGiveStatusOne) {
  const std::string tone = kit_test::tone_mod();
  // The first sample header follows the 20-byte title. Within it the length is at 22, counted in
  // big-endian words, the finetune at 24 and the volume at 25. So 7F FF claims 32767 words, or
  // 65534 bytes.
  const std::size_t first_sample = 20;
  const std::vector<BadFile> cases = {
      {"missing", "", false},
      {"empty", "", true},
      {"shorter than the header", tone.substr(0, 600), true},
      {"cut in the pattern data", tone.substr(0, 1084 + 500), true},
      {"cut in the sample data", tone.substr(0, tone.size() - 2), true},
      {"random bytes", random_bytes(40000), true},
      {"random bytes with the signature", patched(random_bytes(40000), 1080, "M.K."), true},
      {"an XM module", xm_file(), true},
      {"an S3M module", s3m_file(), true},
      {"a 6-channel module", patched(tone, 1080, "6CHN"), true},
      {"a sample longer than the file", patched(tone, first_sample + 22, "\x7F\xFF"), true},
      {"a sample volume above 64", patched(tone, first_sample + 25, "\xC8"), true},
      {"a finetune that is not a nibble", patched(tone, first_sample + 24, "\x80"), true},
      {"an empty song", patched(tone, 950, std::string(1, '\0')), true},
      {"a played pattern number above 127", patched(tone, 952, "\xC8"), true},
  };
  // A new folder for each case keeps one file from standing in for the next, the missing one above
  // all.
  for (const BadFile& c : cases) {
    TempDir dir;
    if (c.present) dir.write("APP2.MOD", c.bytes);
    auto out = run_plan(Plan{}, dir.str());
    EXPECT_EQ(out.seen.status, 1) << c.what;
    EXPECT_EQ(out.run.result.exit_status, 1) << c.what;
    // 65536 is the full count the BIOS runs channel 0 with, about 18.2 ticks a second; a playing
    // kit would leave 1193182 / 10000 = 119 here.
    EXPECT_EQ(out.run.machine->pit().channel[0].divisor, 65536u) << c.what << ": the timer was taken";
    EXPECT_TRUE(out.run.machine->vectors().restored()) << c.what;
    EXPECT_FALSE(modkit::kit_state(*out.run.machine).playing) << c.what;
  }
}

TEST(ModSetup, ComposedModulesPlay) {
  for (const std::string& bytes : {kit_test::tone_mod(), kit_test::exit_mod()}) {
    TempDir dir;
    dir.write("APP2.MOD", bytes);
    auto out = run_plan(Plan{}, dir.str(), "wait:300ms enter");
    EXPECT_EQ(out.seen.status, 0);
    EXPECT_EQ(out.run.result.exit_status, 0);
  }
}

// The refused second call must not disturb the first: the program still ends with status 0 and its
// vectors restored.
TEST(ModSetup, AnotherModuleWhilePlayingGivesStatusTwo) {
  TempDir dir;
  dir.write("APP2.MOD", kit_test::tone_mod());
  Plan plan;
  plan.second_setup = true;
  auto out = run_plan(plan, dir.str(), "wait:300ms enter");
  EXPECT_EQ(out.seen.status, 0);
  EXPECT_EQ(out.seen.second_status, 2);
  EXPECT_EQ(out.run.result.exit_status, 0);
  EXPECT_TRUE(out.run.machine->vectors().restored());
}

TEST(ModSetup, NoMemoryLeftGivesStatusFour) {
  TempDir dir;
  // The module is one that plays elsewhere, so the status can only come from the lack of memory.
  dir.write("APP2.MOD", kit_test::tone_mod());
  Plan plan;
  plan.shrink_memory = false;  // the program keeps all of memory, as DOS gave it
  auto out = run_plan(plan, dir.str());
  EXPECT_EQ(out.seen.status, 4);
  EXPECT_EQ(out.run.machine->pit().channel[0].divisor, 65536u);
  EXPECT_TRUE(out.run.machine->vectors().restored());
}

// A machine the host stopped while the music played leaves nothing behind for the next one.
TEST(ModSetup, AMachineStoppedWhilePlayingLeavesNoPlayerBehind) {
  TempDir dir;
  dir.write("APP2.MOD", kit_test::tone_mod());
  // With no keys the music would go on, so the stop at 500 ms of virtual time ends the run in the
  // middle of it.
  auto stopped = run_plan(Plan{}, dir.str(), "", false, 500 * vpc::kMillisecond);
  EXPECT_EQ(stopped.run.result.ended, vpc::Ended::stop);
  auto next = run_plan(Plan{}, dir.str(), "wait:200ms enter");
  // A player still counted as playing would answer 2 here.
  EXPECT_EQ(next.seen.status, 0);
  EXPECT_EQ(next.run.result.exit_status, 0);
}

// Modules no one here wrote: the ProTracker modules of a Debian game, when installed.
TEST(ModSetup, RealModules) {
  const std::filesystem::path folder = "/usr/share/games/tecnoballz/musics";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "tecnoballz-data is not installed";
  int played = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".mod") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The size test comes first because compare throws when its offset lies past the end of the
    // string.
    const bool four_channel = bytes.str().size() > 1084 && bytes.str().compare(1080, 4, "M.K.") == 0;
    TempDir dir;
    dir.write("APP2.MOD", bytes.str());
    auto out = run_plan(Plan{}, dir.str(), "wait:200ms enter", true);
    EXPECT_EQ(out.seen.status, four_channel ? 0 : 1) << entry.path().filename();
    if (four_channel) {
      EXPECT_GT(kit_test::rms(out.wav->until(out.seen.stopped), 0, out.seen.stopped), 50.0) << entry.path().filename();
      ++played;
    }
  }
  // Without this a folder holding no four-channel module would pass with nothing played.
  EXPECT_GT(played, 0);
}

}  // namespace
