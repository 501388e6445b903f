// Whole runs of the intro: what is left on screen and in the keyboard buffer, and the effects
// of the shutdown.
#include <gtest/gtest.h>

#include <algorithm>

#include "loader/tests/fixture.h"

namespace {

using loader::testing::quick_content;
using loader::testing::run_loader;

TEST(Run, EndsInTextModeWithTheExitLine) {
  struct Case {
    loader::LoaderSettings settings;
    const char* keys;
  } cases[] = {
      {{2, 9, 1}, "wait:4s 'a' 'b'"},  // the shipped effects
      {{0, 0, 0}, "'a' 'b'"},          // both keys typed before the start
      {{1, 10, 10}, "wait:2s 'a' 'b'"},
      {{3, 5, 8}, "wait:1s 'a' 'b'"},
  };
  for (const auto& c : cases) {
    loader::LoaderContent content = loader::shipped_content();
    content.settings = c.settings;
    auto run = run_loader(content, c.keys);
    const auto& m = *run.machine;
    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(m.vga().mode, 3);
    EXPECT_EQ(vpc::testing::screen_row(m, 1).substr(0, 27), "tAVRO art pack ■ greets t");
    for (int col = 1; col <= 64; ++col) ASSERT_EQ(vpc::testing::attr_at(m, 1, col), 0x07);
    for (int col = 65; col <= 80; ++col) ASSERT_EQ(vpc::testing::char_at(m, 1, col), ' ');
    EXPECT_EQ(m.cursor_row(), 0);
    EXPECT_EQ(m.cursor_column(), 0);
    // One key is taken; the other stays for whatever runs next.
    ASSERT_EQ(m.key_buffer().keys().size(), 1u);
    EXPECT_EQ(m.key_buffer().peek()->ascii, 'b');
    EXPECT_TRUE(m.vectors().restored());
    EXPECT_FALSE(m.speaker().on());
  }
}

TEST(Run, ExitFadeLeavesTheScreenBlack) {
  // At the last retrace in mode 13h the colour table is black, the band still moving.
  struct Watch : vpc::Frontend {
    std::array<vpc::Rgb6, 256> last{};
    void retrace(vpc::Machine& m) override {
      if (m.vga().mode == 0x13) last = m.vga().dac;
    }
  } watch;
  loader::LoaderContent content = quick_content("[Tc 200]moving text [END]");
  content.settings = {0, 0, 10};
  run_loader(content, "wait:1s 'a'", vpc::kNever, [&](vpc::MachineConfig& c) { c.frontend = &watch; });
  // The last step is written after its retrace; by then at most one level step remains.
  for (const auto& c : watch.last) ASSERT_LE(std::max({c.r, c.g, c.b}), 1);
}

TEST(Run, MarkupMusicPlaysThroughTheHook) {
  const auto song = loader::testing::make_song({{3, 0x10, 96}, {8, 0xC0, 48}});
  std::vector<loader::testing::SpeakerEvent> events;
  auto run = run_loader(quick_content("[M 2]" + std::string(40, 'x') + "[M 0]" + std::string(200, 'y') + "[END]", song),
                        "wait:5s 'a'", vpc::kNever, loader::testing::record_speaker(events));
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.front().on);
  EXPECT_EQ(events.front().divisor, 4554);
  EXPECT_FALSE(events.back().on);
  EXPECT_FALSE(run.machine->speaker().on());
}

}  // namespace

namespace {

TEST(Run, KeyDuringStartUpRunsExactlyOneFrame) {
  // The second glyph switches the music on; with one frame only it is never read, so during the
  // long exit wipe the speaker stays silent.
  const auto song = loader::testing::make_song({{3, 0x10, 96}});
  struct Case {
    const char* keys;
    bool sounds;
  } cases[] = {{"'a'", false}, {"wait:1s 'a'", true}};
  for (const auto& c : cases) {
    loader::LoaderContent content = quick_content("[Ts 2]a[M 2]bcd[END]", song);
    content.settings = {0, 0, 1};
    std::vector<loader::testing::SpeakerEvent> events;
    run_loader(content, c.keys, vpc::kNever, loader::testing::record_speaker(events));
    const bool sounded = std::any_of(events.begin(), events.end(), [](const auto& e) { return e.on; });
    EXPECT_EQ(sounded, c.sounds) << c.keys;
  }
}

}  // namespace
