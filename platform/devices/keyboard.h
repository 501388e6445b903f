// The keys of a US keyboard: what the BIOS reports for each (scan code and character code) and
// what the keyboard sends when one is typed.
#pragma once

#include <cstdint>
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

// The Pause key, as the script and the front ends name it: nothing the BIOS buffers. It sends
// E1 1D 45 E1 9D C5 at once when it goes down, and nothing when it comes up.
inline constexpr Key kPauseKey{0xE1, 0x45};

// The BIOS codes of a character as typed on a US keyboard; nullopt for a character no key gives.
std::optional<Key> key_for_char(uint8_t cp437);
// Named keys of the script and of the front ends: enter, esc, f1, ctrl-z ...
std::optional<Key> key_for_name(std::string_view name);
// The names key_for_name takes (but ctrl-a..ctrl-z), blank-separated, for messages.
std::string named_key_list();

// What the keyboard sends when a person types a key the BIOS reports as `key`: scan codes of set
// 1, the modifier going down first and up last (Shift, Ctrl or Alt, as the key's BIOS code says),
// the key's make code and then its break code. `meaning` is the index of the byte on which the
// BIOS's keyboard interrupt puts the key into its buffer.
struct Keystroke {
  std::vector<uint8_t> bytes;
  std::size_t meaning = 0;
};
Keystroke keystroke_for(Key key);

}  // namespace vpc
