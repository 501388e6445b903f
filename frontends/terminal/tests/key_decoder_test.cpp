/*
 * Checks how KeyDecoder turns the bytes a terminal sends into PC keys, each a character code with
 * a scan code. A table of byte strings goes through decode_all, which takes a fresh decoder each
 * time, so nothing held from one case reaches the next. The other tests keep one decoder across
 * calls and pass the time in by hand, because the result of an Esc or a partial sequence depends
 * on whether more bytes or a late enough flush come first.
 */
#include "frontends/terminal/key_decoder.h"

#include <gtest/gtest.h>

namespace {

using terminal::Input;
using terminal::KeyDecoder;
using vpc::Key;

Input key(uint8_t ascii, uint8_t scan) { return Input{Input::Kind::key, Key{ascii, scan}}; }

// The flush at 1000 brings out what feed held back at time 0, such as a lone Esc; this needs
// kEscapeWaitMs to be no more than 1000.
std::vector<Input> decode_all(std::string_view bytes) {
  KeyDecoder d;
  auto out = d.feed(bytes, 0);
  auto rest = d.flush(1000);
  // Held bytes came after those already decoded, so their keys go last to keep the typing order.
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

struct Case {
  const char* name;
  // Built from a literal, so it would end at the first zero byte.
  std::string bytes;
  std::vector<Input> keys;
};

TEST(KeyDecoder, TerminalSequencesBecomeBiosKeys) {
  // Some literals are split because a hex escape takes in every hex digit that follows: "\x1b1"
  // would be one escape, not Esc and then 1.
  const Case cases[] = {
      {"letters and digits", "aZ5", {key('a', 0x1E), key('Z', 0x2C), key('5', 0x06)}},
      {"enter arrives as CR", "\r", {key(0x0D, 0x1C)}},
      {"line feed is Ctrl+J", "\n", {key(0x0A, 0x24)}},
      {"backspace as DEL and as ^H", "\x7f\x08", {key(0x08, 0x0E), key(0x08, 0x0E)}},
      {"tab", "\t", {key(0x09, 0x0F)}},
      {"ctrl+z", "\x1a", {key(0x1A, 0x2C)}},
      {"ctrl+c is a key, not a signal", "\x03", {key(0x03, 0x2E)}},
      {"cursor keys, normal mode",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {key(0, 0x48), key(0, 0x50), key(0, 0x4D), key(0, 0x4B)}},
      {"cursor keys, application mode", "\x1bOA\x1bOD", {key(0, 0x48), key(0, 0x4B)}},
      {"home and end, both forms",
       "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH",
       {key(0, 0x47), key(0, 0x4F), key(0, 0x47), key(0, 0x4F), key(0, 0x47)}},
      {"page keys, insert, delete",
       "\x1b[5~\x1b[6~\x1b[2~\x1b[3~",
       {key(0, 0x49), key(0, 0x51), key(0, 0x52), key(0, 0x53)}},
      {"F1-F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {key(0, 0x3B), key(0, 0x3C), key(0, 0x3D), key(0, 0x3E)}},
      {"F5-F12 as VT220",
       "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
       {key(0, 0x3F), key(0, 0x40), key(0, 0x44), key(0, 0x85), key(0, 0x86)}},
      {"F1 and F5 of the Linux console", "\x1b[[A\x1b[[E", {key(0, 0x3B), key(0, 0x3F)}},
      {"modified keys: ctrl wins",
       "\x1b[1;5A\x1b[1;5D\x1b[5;5~\x1b[1;2P\x1b[15;3~",
       {key(0, 0x8D), key(0, 0x73), key(0, 0x84), key(0, 0x54), key(0, 0x6C)}},
      {"rxvt ctrl form", "\x1b[6^", {key(0, 0x76)}},
      {"shift+tab", "\x1b[Z", {key(0, 0x0F)}},
      {"alt+letter and alt+digit",
       "\x1bx\x1b"
       "1",
       {key(0, 0x2D), key(0, 0x78)}},
      {"esc esc is two esc keys", "\x1b\x1b", {key(0x1B, 0x01), key(0x1B, 0x01)}},
      {"esc alone once nothing follows", "\x1b", {key(0x1B, 0x01)}},
      {"UTF-8 of a PC character", "\xc3\xa9\xe2\x96\x91", {key(0x82, 0), key(0xB0, 0)}},
      {"characters the PC lacks are dropped",
       "\xe2\x82\xac"
       "a",
       {key('a', 0x1E)}},
      {"invalid bytes are dropped",
       "\xff\x80"
       "b",
       {key('b', 0x30)}},
      {"reports and mouse events are no keys",
       "\x1b[12;40R\x1b[<0;3;4M"
       "c",
       {key('c', 0x2E)}},
      {"keypad enter in application mode", "\x1bOM", {key(0x0D, 0x1C)}},
      {"ctrl+backslash ends the run", "\x1c", {Input{Input::Kind::quit, {}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_all(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, EscapeWaitsForTheRestOfASequence) {
  KeyDecoder d;
  EXPECT_TRUE(d.feed("\x1b", 100).empty());
  // One millisecond short of the wait; the check at the end of this test has Esc come out at
  // exactly kEscapeWaitMs.
  EXPECT_TRUE(d.flush(100 + KeyDecoder::kEscapeWaitMs - 1).empty()) << "Esc came out before its wait";
  EXPECT_EQ(d.feed("[", 120), std::vector<Input>{});
  EXPECT_EQ(d.feed("6~", 130), std::vector<Input>{key(0, 0x51)}) << "a sequence split over reads";
  EXPECT_FALSE(d.holding());

  EXPECT_TRUE(d.feed("\x1b", 200).empty());
  EXPECT_EQ(d.flush(200 + KeyDecoder::kEscapeWaitMs), std::vector<Input>{key(0x1B, 0x01)});
}

TEST(KeyDecoder, UnfinishedSequenceBecomesEscAndWhatFollowed) {
  KeyDecoder d;
  EXPECT_TRUE(d.feed("\x1b[", 0).empty());
  // The extra parentheses keep the comma between the two keys from splitting the macro's
  // arguments.
  EXPECT_EQ(d.flush(1000), (std::vector<Input>{key(0x1B, 0x01), key('[', 0x1A)}));
  EXPECT_TRUE(d.feed("\xc3", 0).empty()) << "half a UTF-8 character waits";
  // C3 A4 is U+00E4, which is 0x84 in the PC's character set; the scan code is 0.
  EXPECT_EQ(d.feed("\xa4", 1), std::vector<Input>{key(0x84, 0)});
}

}  // namespace
