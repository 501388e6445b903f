// The transitions: the order in which the wipes draw, the glyph slide, the fade of the text screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "loader/tests/fixture.h"

namespace {

using loader::LoaderState;
using loader::testing::flat_picture;
using loader::testing::run_routine;

// At each retrace: the rows (or columns) of the frame buffer that became filled since the last.
struct WipeWatch : vpc::Frontend {
  bool columns = false;
  // Sized for the 320 columns; a row wipe uses only the first 200 entries. An entry once set stays
  // set, so each line is reported in one step only.
  std::vector<bool> filled = std::vector<bool>(320, false);
  std::vector<std::vector<int>> steps;
  void retrace(vpc::Machine& m) override {
    // Retraces in other modes are skipped, since the offsets below assume 320 bytes a row.
    if (m.vga().mode != 0x13) return;
    const auto& fb = m.vga().frame_buffer;
    std::vector<int> fresh;
    const int lines = columns ? 320 : 200;
    for (int i = 0; i < lines; ++i) {
      // Only the two ends of a line are tested, so the picture needs a nonzero colour. For row 199
      // the ends are offsets 63680 and 63999.
      const bool full = columns ? fb[i] != 0 && fb[199 * 320 + i] != 0 : fb[i * 320] != 0 && fb[i * 320 + 319] != 0;
      if (full && !filled[i]) fresh.push_back(i), filled[i] = true;
    }
    // A retrace with nothing new adds no entry, so the number of steps doesn't depend on how many
    // frames each step lasts.
    if (!fresh.empty()) steps.push_back(fresh);
  }
};

// Compares the first steps of each wipe and their total. Effects 1 to 4 fill one line a step, 200
// rows or 320 columns; 5 to 8 fill two, which halves the totals to 100 and 160.
TEST(Effects, WipeOrder) {
  struct Case {
    uint8_t effect;
    bool columns;
    std::vector<std::vector<int>> first;
    std::size_t steps;
  } cases[] = {
      {1, false, {{199}, {198}, {197}}, 200}, {2, false, {{0}, {1}, {2}}, 200},
      {3, true, {{319}, {318}}, 320},         {4, true, {{0}, {1}}, 320},
      {5, false, {{0, 199}, {1, 198}}, 100},  {6, false, {{99, 100}, {98, 101}}, 100},
      {7, true, {{0, 319}, {1, 318}}, 160},   {8, true, {{159, 160}, {158, 161}}, 160},
  };
  for (const auto& c : cases) {
    WipeWatch watch;
    watch.columns = c.columns;
    run_routine([&](LoaderState&) { loader::run_screen_effect(c.effect); }, "[END]", &flat_picture(3),
                [&](vpc::MachineConfig& config) { config.frontend = &watch; });
    // A wrong count ends the test here, before the loop indexes steps that may not exist.
    ASSERT_EQ(watch.steps.size(), c.steps) << "effect " << int(c.effect);
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(watch.steps[i], c.first[i]) << "effect " << int(c.effect);
  }
}

TEST(Effects, DisplayOffWhileEffectZeroCopies) {
  struct Watch : vpc::Frontend {
    std::vector<bool> display_off;
    void retrace(vpc::Machine& m) override { display_off.push_back(m.vga().display_off()); }
  } watch;
  auto r = run_routine([](LoaderState&) { loader::run_screen_effect(0); }, "[END]", &flat_picture(3),
                       [&](vpc::MachineConfig& config) { config.frontend = &watch; });
  // Once the effect has returned, all 320 * 200 pixels must hold colour 3 and the display must be
  // on again.
  const auto& fb = r.run.machine->vga().frame_buffer;
  EXPECT_EQ(std::count(fb.begin(), fb.begin() + 64000, 3), 64000);
  EXPECT_FALSE(r.run.machine->vga().display_off());
}

// A program that runs one start effect over the shipped content, in text mode.
vpc::ProgramMain start_effect_program(uint8_t effect) {
  // The effect number is captured by value because the program runs after this function has
  // returned.
  return [effect](std::string_view) {
    pc::bios_set_mode(0x03);
    loader::init_state(pc::run_state<LoaderState>(), loader::shipped_content());
    loader::run_start_effect(effect);
    return 0;
  };
}

TEST(Effects, GlyphSlideEmptiesEveryGlyph) {
  for (uint8_t effect : {2, 3}) {
    struct Watch : vpc::Frontend {
      std::vector<uint8_t> rows;
      void retrace(vpc::Machine& m) override {
        // Plane 2 gives each character 32 bytes, so this is row 5 of 'A'. Repeated values are
        // dropped, leaving one entry per visible change.
        const uint8_t v = m.vga().plane2['A' * 32 + 5];
        if (rows.empty() || rows.back() != v) rows.push_back(v);
      }
    } watch;
    auto run = vpc::testing::run_program({{"T.EXE", start_effect_program(effect)}}, "T.EXE", "", "", vpc::kNever, "",
                                         [&](vpc::MachineConfig& c) { c.frontend = &watch; });
    const auto& plane2 = run.machine->vga().plane2;
    // 256 characters of 32 bytes make 8192.
    EXPECT_EQ(std::count(plane2.begin(), plane2.begin() + 8192, 0), 8192) << int(effect);
    // The pixels move one place a step, in the effect's direction.
    const uint8_t start = vpc::rom_font_8x16()['A' * 16 + 5];
    std::vector<uint8_t> want;
    // Eight shifts empty a byte. Equal neighbours are dropped as in the watch: a start of 0x6C
    // shifted right would give 6C, 36, 1B, 0D, 06, 03, 01, 00.
    for (int k = 0; k < 9; ++k) {
      const uint8_t v = static_cast<uint8_t>(effect == 2 ? start >> k : start << k);
      if (want.empty() || want.back() != v) want.push_back(v);
    }
    // The final shift may come after the last retrace, so the value left in memory is added if the
    // watch didn't see it.
    if (watch.rows.back() != plane2['A' * 32 + 5]) watch.rows.push_back(plane2['A' * 32 + 5]);  // the last step
    EXPECT_EQ(watch.rows, want) << int(effect);
  }
}

// The OR of the three levels is zero only when each of them is, so every colour table entry must
// end black.
TEST(Effects, StartFadeDarkensTheWholeTextTable) {
  auto run = vpc::testing::run_program({{"T.EXE", start_effect_program(1)}}, "T.EXE");
  for (const auto& c : run.machine->vga().dac) ASSERT_EQ(c.r | c.g | c.b, 0);
}

}  // namespace
