// The BIOS keyboard buffer, DOS key reads with extended keys, standard input and the key script.
#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

using vpc::testing::run_program;

std::vector<int> g_keys;

int read_keys_program(std::string_view) {
  for (;;) g_keys.push_back(pc::dos_read_key());
}

TEST(Keyboard, ExtendedKeysComeAsZeroThenScanCode) {
  g_keys.clear();
  auto run = run_program({{"T.EXE", &read_keys_program}}, "T.EXE", "up 'aZ' enter f10 ctrl-z esc");
  EXPECT_EQ(run.result.ended, vpc::Ended::input);
  EXPECT_EQ(g_keys, (std::vector<int>{0, 0x48, 'a', 'Z', 13, 0, 0x44, 0x1A, 27}));
}

int peek_program(std::string_view) {
  uint16_t word = 0;
  while (!pc::bios_key_waiting(&word)) {}
  g_keys.push_back(word);
  g_keys.push_back(pc::bios_read_key());
  return 0;
}

TEST(Keyboard, BiosKeyCodesAndWaitingKeysStay) {
  g_keys.clear();
  auto run = run_program({{"T.EXE", &peek_program}}, "T.EXE", "wait:1s 'q' space");
  EXPECT_EQ(g_keys, (std::vector<int>{0x1071, 0x1071}));
  ASSERT_EQ(run.machine->key_buffer().keys().size(), 1u);
  EXPECT_EQ(run.machine->key_buffer().keys()[0], (vpc::Key{0x20, 0x39}));
  EXPECT_GE(run.machine->now(), vpc::kSecond);
}

int slow_reader_program(std::string_view) {
  pc::busy_loop(100'000);
  g_keys.push_back(static_cast<int>(vpc::current_machine().key_buffer().keys().size()));
  for (int i = 0; i < 20; ++i) g_keys.push_back(pc::dos_read_key());
  return 0;
}

TEST(Keyboard, FifteenKeyBufferAndScriptKeysWaitForRoom) {
  g_keys.clear();
  run_program({{"T.EXE", &slow_reader_program}}, "T.EXE", "'abcdefghijklmnopqrst'");
  ASSERT_EQ(g_keys.size(), 21u);
  EXPECT_EQ(g_keys[0], 15);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(g_keys[1 + i], 'a' + i);
}

TEST(KeyScript, MalformedScriptsAreRefusedWithAReason) {
  for (const char* bad : {"'open", "wait:", "wait:5parsecs", "frobnicate", "'caf\xC3\xA9\xE2\x82\xAC'"}) {
    std::string error;
    EXPECT_FALSE(vpc::parse_key_script(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  std::string error;
  auto ok = vpc::parse_key_script("'it''s' wait:2500ms wait:3s wait:140frames ctrl-c pgdn", error);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(ok->size(), 9u);
  EXPECT_EQ((*ok)[2].key.ascii, '\'');
}

std::string g_read;

int line_read_program(std::string_view) {
  // Two reads of a line typed once: the first takes four characters, the rest stays pending.
  for (int i = 0; i < 4; ++i) g_read += static_cast<char>(pc::stdin_getc());
  g_read += '|';
  for (int c; (c = pc::stdin_getc()) != '\n' && c != -1;) g_read += static_cast<char>(c);
  g_read += '|';
  for (int c; (c = pc::stdin_getc()) != -1;) g_read += static_cast<char>(c);
  g_read += pc::stdin_getc() == -1 ? "EOF" : "more";
  return 0;
}

TEST(StandardInput, LineEditorPendingCharactersAndEndOfInput) {
  g_read.clear();
  auto run = run_program({{"T.EXE", &line_read_program}}, "T.EXE", "'abcdefx' bs 'g' enter 'tail' enter ctrl-z enter");
  EXPECT_EQ(g_read, "abcd|efg|tail\nEOF");
  // The echo went to the screen at the cursor: the line as edited, then the next line.
  EXPECT_EQ(vpc::testing::screen_row(*run.machine, 1).substr(0, 8), "abcdefg ");
  EXPECT_EQ(vpc::testing::screen_row(*run.machine, 2).substr(0, 5), "tail ");
  EXPECT_EQ(vpc::testing::screen_row(*run.machine, 3).substr(0, 3), "^Z ");
}

int status_poll_program(std::string_view) {
  for (;;) {
    if (pc::dos_key_waiting()) g_keys.push_back(pc::dos_read_key());
  }
}

TEST(Keyboard, HeadlessRunEndsWhenTheScriptIsUsedUp) {
  g_keys.clear();
  auto run = run_program({{"T.EXE", &status_poll_program}}, "T.EXE", "'x' wait:2s 'y'");
  EXPECT_EQ(run.result.ended, vpc::Ended::input);
  EXPECT_EQ(g_keys, (std::vector<int>{'x', 'y'}));
  // A program that only checks for keys is given the grace period after the last key.
  EXPECT_GE(run.machine->now(), 2 * vpc::kSecond + vpc::Machine::kInputGrace);
  EXPECT_LT(run.machine->now(), 2 * vpc::kSecond + vpc::Machine::kInputGrace + vpc::kSecond / 10);
  // With a stop time the polling program runs until it.
  auto stopped = run_program({{"T.EXE", &status_poll_program}}, "T.EXE", "", "", 3 * vpc::kSecond);
  EXPECT_EQ(stopped.result.ended, vpc::Ended::stop);
  EXPECT_EQ(stopped.machine->now(), 3 * vpc::kSecond);
}

}  // namespace
