/*
 * Plays key scripts through the whole program and checks what remains afterwards: screen cells and
 * colours, exit status, unread keys and interrupt vectors. The exit screen is run both without its
 * module, which ends in an error, and with a small one built in memory. The fade is followed
 * through trace events, because its volumes and timing leave nothing on the screen.
 */
#include <gtest/gtest.h>

#include "run_appgen.h"

using appgen_test::run_appgen;
using appgen_test::text_at;
using vpc::testing::attr_at;
using vpc::testing::char_at;
using vpc::testing::screen_row;
using vpc::testing::TempDir;

namespace {

// The marker starts on entry 1. The first 'h' wraps it to entry 6, the second moves it up to entry
// 5, and space selects. onek turns 'h' into 'H', the code selector takes as up.
const std::string kNotes = "'h' 'h' space";
const std::string kExit = "'h' space";
const std::string kCredit = "tAVRO APP Created by Null Vector & Kestrel";

// The script has no key left for pause(), so the picture is taken with the prompt still showing.
TEST(Notes, FixedRowsAndThePromptBelow) {
  auto run = run_appgen(kNotes);
  const vpc::Machine& m = *run.machine;
  EXPECT_EQ(screen_row(m, 1), std::string(80, ' '));
  for (int row : {3, 15}) {
    EXPECT_EQ(char_at(m, row, 1), 0xC4) << row;
    EXPECT_EQ(char_at(m, row, 79), 0xC4) << row;
    EXPECT_EQ(char_at(m, row, 80), ' ') << "no row reaches column 80";
  }
  EXPECT_EQ(text_at(m, 3, 6, 5), " ▄▄▄ ");
  EXPECT_EQ(attr_at(m, 3, 7), 0x09);
  EXPECT_EQ(char_at(m, 15, 68), '[');
  EXPECT_EQ(attr_at(m, 15, 69), 0x07);
  EXPECT_EQ(char_at(m, 15, 76), ']');
  EXPECT_NE(char_at(m, 4, 6), ' ');
  EXPECT_EQ(text_at(m, 18, 1, 80), std::string(80, ' '));

  EXPECT_EQ(char_at(m, 19, 16), ' ');
  EXPECT_EQ(text_at(m, 19, 17, 5), "tAVRO");
  EXPECT_NE(char_at(m, 19, 62), ' ') << "the credit is 46 characters";
  EXPECT_EQ(char_at(m, 19, 63), ' ');
  EXPECT_EQ(attr_at(m, 19, 17), 0x03);
  EXPECT_EQ(text_at(m, 20, 23, 31), "Greets to everyone in the group");
  EXPECT_EQ(text_at(m, 21, 20, 38), "tAVRO WHQ Ice Cathedral (503-555-0176)");
  EXPECT_EQ(char_at(m, 21, 58), ' ');
  EXPECT_EQ(attr_at(m, 21, 20), 0x03);

  EXPECT_EQ(text_at(m, 25, 1, 11), "-Hit A Key-");
  // pause() has just set the direct colour to 5; the console's own attribute is separate and stays
  // at 0x07.
  EXPECT_EQ(const_cast<vpc::Machine&>(m).console().attribute, 0x07);
}

TEST(Notes, LooksTheSameAfterAnotherScreen) {
  auto once = run_appgen(kNotes);
  // The middle space answers pause(). The selector then starts again at entry 1, so the same keys
  // reach the notes a second time.
  auto twice = run_appgen(kNotes + " space " + kNotes);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen_row(*twice.machine, row), screen_row(*once.machine, row)) << row;
}

TEST(Exit, WithoutTheModuleSaysSoAndEndsWithStatusOne) {
  // The folder is empty, so modsetup cannot find APP2.MOD and reports status 1.
  TempDir dir;
  auto run = run_appgen(kExit, dir.str());
  const vpc::Machine& m = *run.machine;
  EXPECT_EQ(run.result.ended, vpc::Ended::exit);
  EXPECT_EQ(run.result.exit_status, 1);
  // The message went out on row 25 and its line end scrolled the picture up by one row.
  EXPECT_EQ(screen_row(m, 24), "Not a mod!" + std::string(70, ' '));
  EXPECT_EQ(screen_row(m, 25), std::string(80, ' '));
  // Because of the scroll, these rows are one less than where the text was drawn.
  EXPECT_EQ(text_at(m, 14, 31, 17), "Productions 1994'");
  EXPECT_EQ(attr_at(m, 14, 31), 0x0F);
  EXPECT_EQ(attr_at(m, 14, 34), 0x08);
  EXPECT_EQ(text_at(m, 16, 24, 34), "Font By: Cobalt Moth [[[ tAVRO ]]]");
  const uint8_t name_colours[] = {0x0F, 0x0B, 0x03, 0x09, 0x01};
  // The line starts in column 24 and 25 characters precede the name, so its five letters are in
  // columns 49 to 53.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(attr_at(m, 16, 49 + i), name_colours[i]) << i;
  EXPECT_EQ(attr_at(m, 16, 45), 0x08);
  EXPECT_EQ(attr_at(m, 16, 47), 0x0F);
  EXPECT_EQ(attr_at(m, 16, 57), 0x08);
  for (int row = 1; row <= 13; ++row) EXPECT_EQ(char_at(m, row, 80), ' ') << "nothing reaches column 80";
  EXPECT_EQ(m.cursor_row() + 1, 25);
  EXPECT_EQ(m.cursor_column() + 1, 1);
  EXPECT_TRUE(m.vectors().restored());
}

// A one-pattern 4-channel module with one looped square-wave sample.
std::string tiny_mod() {
  std::string mod(20, '\0');
  mod.replace(0, 4, "test");
  for (int s = 0; s < 31; ++s) {
    std::string header(30, '\0');
    if (s == 0) {
      header[22] = 0;
      // Lengths are big-endian counts of words: 16 words are the 32 sample bytes appended at the
      // end.
      header[23] = 16;  // 16 words
      header[25] = 64;  // volume
      header[29] = 16;  // loop over the whole sample
    } else {
      header[29] = 1;
    }
    mod += header;
  }
  // One position in the song; the 128 zero bytes of the order table all point to pattern 0.
  mod += '\x01';
  mod += '\x7F';
  mod += std::string(128, '\0');
  mod += "M.K.";
  // 64 rows of 4 channels, 4 bytes for each note.
  std::string pattern(64 * 4 * 4, '\0');
  const int period = 428;
  // 428 is 0x1AC, so the first note's bytes are 0x01 and 0xAC.
  pattern[0] = static_cast<char>(period >> 8);
  pattern[1] = static_cast<char>(period & 0xFF);
  pattern[2] = 0x10;  // sample 1, no effect
  mod += pattern;
  // Signed samples: 16 bytes at +64, then 16 at -64.
  for (int i = 0; i < 32; ++i) mod += static_cast<char>(i < 16 ? 0x40 : 0xC0);
  return mod;
}

TEST(Exit, CreditLineUntilAKeyThenFadeAndStatusZero) {
  TempDir dir;
  dir.write("APP2.MOD", tiny_mod());
  auto run = run_appgen(kExit + " wait:2s enter", dir.str());
  const vpc::Machine& m = *run.machine;
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_EQ(text_at(m, 23, 20, 42), kCredit);
  // Each round draws the credit in colours 0 to 15, so 15 is the one left standing.
  for (int c = 20; c < 62; ++c) EXPECT_EQ(attr_at(m, 23, c), 0x0F) << c;
  // The loop only looks for a key and never reads it, so Enter is still in the buffer at the end.
  ASSERT_EQ(m.key_buffer().keys().size(), 1u);
  EXPECT_EQ(m.key_buffer().keys().front().ascii, 0x0D);
  EXPECT_TRUE(m.vectors().restored());
}

// `volume` is the first channel's, or -1 for an event without that field.
struct KitCall {
  vpc::Nanos t;
  std::string event;
  int64_t volume;
};

// Runs the exit screen with a module and a key already typed; keeps what the kit was told.
vpc::testing::Run exit_with_key_waiting(std::vector<KitCall>& calls, const TempDir& dir) {
  dir.write("APP2.MOD", tiny_mod());
  return vpc::testing::run_program({{"APPGEN.EXE", &appgen_main, 0x1000}}, "APPGEN.EXE", kExit + " enter", dir.str(),
                                   vpc::kNever, "", [&calls](vpc::MachineConfig& c) {
                                     // The hook writes into the caller's vector by reference, so
                                     // the vector must outlive the run.
                                     c.trace = [&calls](const vpc::TraceEvent& e) {
                                       int64_t volume = -1;
                                       for (const auto& [name, value] : e.fields)
                                         if (name == "channel1") volume = std::get<int64_t>(value);
                                       calls.push_back({e.t, e.event, volume});
                                     };
                                   });
}

TEST(Exit, KeyAlreadyWaitingSkipsTheCreditAndFadesAtOnce) {
  TempDir dir;
  std::vector<KitCall> calls;
  auto run = exit_with_key_waiting(calls, dir);
  const vpc::Machine& m = *run.machine;
  EXPECT_EQ(run.result.exit_status, 0);
  // With a key waiting, the loop body never runs and the credit's place stays blank.
  EXPECT_EQ(text_at(m, 23, 20, 42), std::string(42, ' '));
  ASSERT_EQ(m.key_buffer().keys().size(), 1u);
  EXPECT_EQ(m.key_buffer().keys().front().ascii, 0x0D);
  EXPECT_TRUE(m.vectors().restored());

  std::vector<int64_t> volumes;
  for (const KitCall& c : calls)
    if (c.event == "modvolume") volumes.push_back(c.volume);
  // 255 is set before the module starts. The fade then takes 31 steps from 247 down to 7, and a
  // last one where 7 - 8 is clamped to 0.
  std::vector<int64_t> expected = {255};
  for (int v = 247; v > 0; v -= 8) expected.push_back(v);
  expected.push_back(0);
  EXPECT_EQ(volumes, expected);
}

// Each of the 32 one-millisecond pauses lasts until the next BIOS tick while the kit drives the
// timer fast, so the fade takes about 32 ticks.
TEST(Exit, FadeLastsAbout32Ticks) {
  TempDir dir;
  std::vector<KitCall> calls;
  auto run = exit_with_key_waiting(calls, dir);
  vpc::Nanos setup = -1, stop = -1;
  for (const KitCall& c : calls) {
    if (c.event == "modsetup") setup = c.t;
    if (c.event == "modstop") stop = c.t;
  }
  ASSERT_GE(setup, 0);
  ASSERT_GT(stop, setup);
  // A BIOS tick is 65536 / 1193182 seconds, about 55 ms, so 32 of them last about 1.76 seconds.
  const double ticks = static_cast<double>(stop - setup) / (vpc::kSecond * 65536.0 / 1193182.0);
  // The margin leaves room for the fade starting partway through a tick.
  EXPECT_GT(ticks, 30.5);
  EXPECT_LT(ticks, 33.5);
}

}  // namespace
