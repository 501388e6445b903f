// The BIOS keyboard buffer (15 keys, scan code and character code) and the key script that types
// into it at chosen virtual times.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace vpc {

struct Key {
  uint8_t ascii = 0;
  uint8_t scan = 0;
  uint16_t word() const { return static_cast<uint16_t>(scan << 8 | ascii); }
  bool operator==(const Key&) const = default;
};

class KeyBuffer {
 public:
  static constexpr std::size_t kCapacity = 15;
  bool full() const { return keys_.size() >= kCapacity; }
  bool empty() const { return keys_.empty(); }
  bool push(Key k) {
    if (full()) return false;
    keys_.push_back(k);
    return true;
  }
  std::optional<Key> peek() const {
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
  }
  Key pop() {
    Key k = keys_.front();
    keys_.pop_front();
    return k;
  }
  const std::deque<Key>& keys() const { return keys_; }
  // Removes the first place where `run` lies in the buffer, key after key; false when it is not there.
  bool take_back(const std::vector<Key>& run) {
    if (run.empty()) return false;
    const auto at = std::search(keys_.begin(), keys_.end(), run.begin(), run.end());
    if (at == keys_.end()) return false;
    keys_.erase(at, at + static_cast<std::ptrdiff_t>(run.size()));
    return true;
  }

 private:
  std::deque<Key> keys_;
};

// The BIOS codes of a character as typed on a US keyboard; nullopt for a character no key gives.
std::optional<Key> key_for_char(uint8_t cp437);
// Named keys of the script and of the front ends: enter, esc, f1, ctrl-z ...
std::optional<Key> key_for_name(std::string_view name);

// What the keyboard sends when a person types a key the BIOS reports as `key`: scan codes of set
// 1, the modifier going down first and up last (Shift, Ctrl or Alt, as the key's BIOS code says),
// the key's make code and then its break code. `meaning` is the index of the byte on which the
// BIOS's keyboard interrupt puts the key into its buffer.
struct Keystroke {
  std::vector<uint8_t> bytes;
  std::size_t meaning = 0;
};
Keystroke keystroke_for(Key key);

// A duration of the script and the options: "2500ms", "3s", "1.5s", "140frames".
struct Duration {
  Nanos nanos = 0;
  std::optional<uint64_t> frames;  // set when given in frames
};
std::optional<Duration> parse_duration(std::string_view text);

struct ScriptItem {
  bool is_wait = false;
  Key key;
  Nanos wait = 0;
};

// Parses a key script; on error returns nullopt and says why in `error`.
std::optional<std::vector<ScriptItem>> parse_key_script(std::string_view script, std::string& error);

// UTF-8 to code page 437 and back.
std::optional<std::string> utf8_to_cp437(std::string_view utf8);
std::string cp437_to_utf8(std::string_view cp437);
char32_t cp437_to_unicode(uint8_t ch);

}  // namespace vpc
