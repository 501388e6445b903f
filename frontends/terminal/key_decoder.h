// Turns the bytes a terminal sends for its keys into PC keys: characters, control keys, the
// escape sequences of cursor, page and function keys (xterm, VT220, rxvt and the Linux console
// forms), and Esc on its own once the bytes after it have had time to arrive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/keyboard.h"

namespace terminal {

struct Input {
  enum class Kind { key, quit };
  Kind kind = Kind::key;
  vpc::Key key;
  bool operator==(const Input&) const = default;
};

// The host key that ends the run: Ctrl+\ (the terminal's own quit key, which DOS programs do
// not use), since every other key belongs to the program.
constexpr uint8_t kQuitByte = 0x1C;

class KeyDecoder {
 public:
  // How long an Esc waits for the rest of a sequence before it counts as the Esc key.
  static constexpr int64_t kEscapeWaitMs = 50;

  // Bytes as they came in at `now_ms`. Returns what they complete; an unfinished sequence or
  // UTF-8 character waits for more bytes or for flush().
  std::vector<Input> feed(std::string_view bytes, int64_t now_ms);
  // What the held bytes mean once no more came for kEscapeWaitMs.
  std::vector<Input> flush(int64_t now_ms);
  bool holding() const { return !held_.empty(); }
  // When flush() has something to give, for a caller that sleeps until input comes.
  int64_t flush_due_ms() const { return held_since_ms_ + kEscapeWaitMs; }

 private:
  // Decodes from the front of held_; false when the bytes there may still be a prefix.
  bool decode_one(std::vector<Input>& out, bool final);

  std::string held_;
  int64_t held_since_ms_ = 0;
};

}  // namespace terminal
