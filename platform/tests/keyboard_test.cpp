// The BIOS keyboard buffer, DOS key reads with extended keys, standard input and the key script.
#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

using vpc::testing::program_with;
using vpc::testing::run_program;

// Has no exit of its own: the machine ends the run when the program wants a key and the script has
// none left, which the test sees as Ended::input.
int read_keys_program(std::vector<int>& keys) {
  for (;;) keys.push_back(pc::dos_read_key());
}

TEST(Keyboard, ExtendedKeysComeAsZeroThenScanCode) {
  std::vector<int> keys;
  auto run = run_program({{"T.EXE", program_with(&read_keys_program, keys)}}, "T.EXE", "up 'aZ' enter f10 ctrl-z esc");
  EXPECT_EQ(run.result.ended, vpc::Ended::input);
  // An extended key takes two reads, 0 and then its scan code, so the seven keys of the script
  // give nine values.
  EXPECT_EQ(keys, (std::vector<int>{0, 0x48, 'a', 'Z', 13, 0, 0x44, 0x1A, 27}));
}

int peek_program(std::vector<int>& keys) {
  uint16_t word = 0;
  // Looks without taking, so the read that follows must return the same word. The test expects
  // 1071h twice: scan code 10h and 'q' (71h).
  while (!pc::bios_key_waiting(&word)) {}
  keys.push_back(word);
  keys.push_back(pc::bios_read_key());
  return 0;
}

TEST(Keyboard, BiosKeyCodesAndWaitingKeysStay) {
  std::vector<int> keys;
  auto run = run_program({{"T.EXE", program_with(&peek_program, keys)}}, "T.EXE", "wait:1s 'q' space");
  EXPECT_EQ(keys, (std::vector<int>{0x1071, 0x1071}));
  // The space is typed but never read by the program, and it is still in the buffer after the
  // program has ended.
  ASSERT_EQ(run.machine->key_buffer().keys().size(), 1u);
  EXPECT_EQ(run.machine->key_buffer().keys()[0], (vpc::Key{0x20, 0x39}));
  // The clock must have passed the script's one-second wait, even though the program polled all
  // that time.
  EXPECT_GE(run.machine->now(), vpc::kSecond);
}

int slow_reader_program(std::vector<int>& keys) {
  // Gives the script time to type as much as the buffer takes before the first key is read.
  pc::busy_loop(100'000);
  keys.push_back(static_cast<int>(vpc::current_machine().key_buffer().keys().size()));
  for (int i = 0; i < 20; ++i) keys.push_back(pc::dos_read_key());
  return 0;
}

TEST(Keyboard, FifteenKeyBufferAndScriptKeysWaitForRoom) {
  std::vector<int> keys;
  run_program({{"T.EXE", program_with(&slow_reader_program, keys)}}, "T.EXE", "'abcdefghijklmnopqrst'");
  ASSERT_EQ(keys.size(), 21u);
  // Of the 20 keys typed, 15 fit. The other five stay with the script until reads make room, and
  // the loop below shows that none is lost or out of order.
  EXPECT_EQ(keys[0], 15);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(keys[1 + i], 'a' + i);
}

TEST(KeyScript, MalformedScriptsAreRefusedWithAReason) {
  for (const char* bad : {"'open", "wait:", "wait:5parsecs", "frobnicate", "'caf\xC3\xA9\xE2\x82\xAC'"}) {
    // Declared anew for each script, so a reason left by an earlier one cannot pass for this
    // one's.
    std::string error;
    EXPECT_FALSE(vpc::parse_key_script(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  std::string error;
  auto ok = vpc::parse_key_script("'it''s' wait:2500ms wait:3s wait:140frames ctrl-c pgdn", error);
  ASSERT_TRUE(ok) << error;
  // Four characters, three waits and two named keys. The doubled quote inside the text stands for
  // one, which makes it the third item.
  EXPECT_EQ(ok->size(), 9u);
  EXPECT_EQ((*ok)[2].key.ascii, '\'');
}

int line_read_program(std::string& read) {
  // Two reads of a line typed once: the first takes four characters, the rest stays pending.
  for (int i = 0; i < 4; ++i) read += static_cast<char>(pc::stdin_getc());
  read += '|';
  // Also stops at -1, so input that ended early could not keep the loop going. The newline is
  // consumed but not stored.
  for (int c; (c = pc::stdin_getc()) != '\n' && c != -1;) read += static_cast<char>(c);
  read += '|';
  for (int c; (c = pc::stdin_getc()) != -1;) read += static_cast<char>(c);
  // Reads once more after the end of input, to show that the end is reported again.
  read += pc::stdin_getc() == -1 ? "EOF" : "more";
  return 0;
}

TEST(StandardInput, LineEditorPendingCharactersAndEndOfInput) {
  std::string read;
  auto run = run_program({{"T.EXE", program_with(&line_read_program, read)}}, "T.EXE", "'abcdefx' bs 'g' enter 'tail' enter ctrl-z enter");
  // The backspace took the x away before enter handed the line over, so the program sees abcdefg,
  // split by its own two reads.
  EXPECT_EQ(read, "abcd|efg|tail\nEOF");
  // The echo went to the screen at the cursor: the line as edited, then the next line.
  EXPECT_EQ(vpc::testing::screen_row(*run.machine, 1).substr(0, 8), "abcdefg ");
  EXPECT_EQ(vpc::testing::screen_row(*run.machine, 2).substr(0, 5), "tail ");
  EXPECT_EQ(vpc::testing::screen_row(*run.machine, 3).substr(0, 3), "^Z ");
}

// Checks before each read and so never blocks for a key. It has no exit either, and the machine
// has to decide when the run is over.
int status_poll_program(std::vector<int>& keys) {
  for (;;) {
    if (pc::dos_key_waiting()) keys.push_back(pc::dos_read_key());
  }
}

TEST(Keyboard, HeadlessRunEndsWhenTheScriptIsUsedUp) {
  std::vector<int> keys;
  auto run = run_program({{"T.EXE", program_with(&status_poll_program, keys)}}, "T.EXE", "'x' wait:2s 'y'");
  EXPECT_EQ(run.result.ended, vpc::Ended::input);
  EXPECT_EQ(keys, (std::vector<int>{'x', 'y'}));
  // A program that only checks for keys is given the grace period after the last key.
  EXPECT_GE(run.machine->now(), 2 * vpc::kSecond + vpc::KeyboardBios::kInputGrace);
  // The end must come within a tenth of a second after the grace period, which counts from the
  // last key at 2 s.
  EXPECT_LT(run.machine->now(), 2 * vpc::kSecond + vpc::KeyboardBios::kInputGrace + vpc::kSecond / 10);
  // With a stop time the polling program runs until it.
  auto stopped = run_program({{"T.EXE", program_with(&status_poll_program, keys)}}, "T.EXE", "", "", 3 * vpc::kSecond);
  EXPECT_EQ(stopped.result.ended, vpc::Ended::stop);
  EXPECT_EQ(stopped.machine->now(), 3 * vpc::kSecond);
}

}  // namespace
