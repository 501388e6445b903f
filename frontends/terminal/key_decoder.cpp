#include "frontends/terminal/key_decoder.h"

#include <array>
#include <optional>
#include "platform/codepage_text.h"

namespace terminal {

namespace {

using vpc::Key;

// The BIOS scan codes of the keys that have no character, plain and with Shift, Ctrl and Alt.
enum class Nav {
  up,
  down,
  left,
  right,
  home,
  end,
  pgup,
  pgdn,
  ins,
  del,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12
};
constexpr std::array<std::array<uint8_t, 4>, 22> kNavScans = {{
    {0x48, 0x48, 0x8D, 0x98}, {0x50, 0x50, 0x91, 0xA0}, {0x4B, 0x4B, 0x73, 0x9B}, {0x4D, 0x4D, 0x74, 0x9D},
    {0x47, 0x47, 0x77, 0x97}, {0x4F, 0x4F, 0x75, 0x9F}, {0x49, 0x49, 0x84, 0x99}, {0x51, 0x51, 0x76, 0xA1},
    {0x52, 0x52, 0x92, 0xA2}, {0x53, 0x53, 0x93, 0xA3}, {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69},
    {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71},
    {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
}};

// xterm's modifier parameter is 1 + (Shift 1, Alt 2, Ctrl 4). The PC has one code per key and
// modifier, so the strongest one held wins.
Key nav_key(Nav n, int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  const int column = (bits & 4) ? 2 : (bits & 2) ? 3 : (bits & 1) ? 1 : 0;
  return Key{0x00, kNavScans[static_cast<std::size_t>(n)][static_cast<std::size_t>(column)]};
}

// ESC [ n ~ (VT220) and the rxvt forms ESC [ n ^ (Ctrl) and ESC [ n $ (Shift).
std::optional<Nav> tilde_key(int n) {
  switch (n) {
    case 1:
    case 7: return Nav::home;
    case 2: return Nav::ins;
    case 3: return Nav::del;
    case 4:
    case 8: return Nav::end;
    case 5: return Nav::pgup;
    case 6: return Nav::pgdn;
    case 11: return Nav::f1;
    case 12: return Nav::f2;
    case 13: return Nav::f3;
    case 14: return Nav::f4;
    case 15: return Nav::f5;
    case 17: return Nav::f6;
    case 18: return Nav::f7;
    case 19: return Nav::f8;
    case 20: return Nav::f9;
    case 21: return Nav::f10;
    case 23: return Nav::f11;
    case 24: return Nav::f12;
    default: return std::nullopt;
  }
}

// The final letter of ESC [ ... X and ESC O X for the cursor keys and F1-F4.
std::optional<Nav> letter_key(char c) {
  switch (c) {
    case 'A': return Nav::up;
    case 'B': return Nav::down;
    case 'C': return Nav::right;
    case 'D': return Nav::left;
    case 'H': return Nav::home;
    case 'F': return Nav::end;
    case 'P': return Nav::f1;
    case 'Q': return Nav::f2;
    case 'R': return Nav::f3;
    case 'S': return Nav::f4;
    default: return std::nullopt;
  }
}

std::vector<int> split_params(std::string_view p) {
  std::vector<int> out;
  int value = 0;
  bool any = false;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      if (value < 10000) value = value * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      out.push_back(any ? value : 0);
      value = 0;
      any = false;
    }
  }
  out.push_back(any ? value : 0);
  return out;
}

std::optional<Key> control_key(uint8_t b) {
  switch (b) {
    case 0x00: return Key{0x00, 0x03};  // Ctrl+2 / Ctrl+Space
    case 0x08:
    case 0x7F: return Key{0x08, 0x0E};  // terminals send either for Backspace
    case 0x09: return Key{0x09, 0x0F};
    case 0x0A: return Key{0x0A, 0x24};  // Ctrl+J; Enter arrives as CR
    case 0x0D: return Key{0x0D, 0x1C};
    case 0x1B: return Key{0x1B, 0x01};
    case 0x1D: return Key{0x1D, 0x1B};
    case 0x1E: return Key{0x1E, 0x07};
    case 0x1F: return Key{0x1F, 0x0C};
    default: break;
  }
  if (b >= 0x01 && b <= 0x1A) {
    const char name[] = {'c', 't', 'r', 'l', '-', static_cast<char>('a' + b - 1), 0};
    return vpc::key_for_name(name);
  }
  return std::nullopt;
}

// Alt with a letter or digit gives its scan code and no character, as the BIOS reports it.
std::optional<Key> alt_key(uint8_t c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') {
    auto k = vpc::key_for_char(c);
    return Key{0x00, k->scan};
  }
  if (c >= '1' && c <= '9') return Key{0x00, static_cast<uint8_t>(0x78 + c - '1')};
  if (c == '0') return Key{0x00, 0x81};
  if (c == '-') return Key{0x00, 0x82};
  if (c == '=') return Key{0x00, 0x83};
  return std::nullopt;
}

// The application keypad of ESC O: Enter and the digits and operators.
std::optional<Key> keypad_key(char c) {
  if (c == 'M') return Key{0x0D, 0x1C};
  static constexpr std::string_view kKeypad = "jkmnopqrstuvwxy";
  static constexpr std::string_view kChars = "*+-./0123456789";
  if (auto i = kKeypad.find(c); i != std::string_view::npos)
    return vpc::key_for_char(static_cast<uint8_t>(kChars[i]));
  return std::nullopt;
}

std::size_t utf8_length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::vector<Input> KeyDecoder::feed(std::string_view bytes, int64_t now_ms) {
  std::vector<Input> out;
  held_.append(bytes);
  while (!held_.empty() && decode_one(out, false)) {
  }
  if (!held_.empty() && !bytes.empty()) held_since_ms_ = now_ms;
  return out;
}

std::vector<Input> KeyDecoder::flush(int64_t now_ms) {
  std::vector<Input> out;
  if (held_.empty() || now_ms - held_since_ms_ < kEscapeWaitMs) return out;
  while (!held_.empty()) decode_one(out, true);
  return out;
}

bool KeyDecoder::decode_one(std::vector<Input>& out, bool final) {
  const auto at = [this](std::size_t i) { return static_cast<uint8_t>(held_[i]); };
  const auto key = [&out](Key k) { out.push_back(Input{Input::Kind::key, k}); };
  const auto consume = [this](std::size_t n) { held_.erase(0, n); };
  const uint8_t b = at(0);

  if (b == 0x1B) {
    // Lone Esc, or an Esc whose sequence never completed: the Esc key, and what followed is typed.
    const auto lone_escape = [&] {
      key(Key{0x1B, 0x01});
      consume(1);
      return true;
    };
    if (held_.size() < 2) return final ? lone_escape() : false;
    const uint8_t c = at(1);
    if (c == '[') {
      if (held_.size() >= 3 && at(2) == '[') {  // Linux console F1-F5: ESC [ [ A..E
        if (held_.size() < 4) return final ? lone_escape() : false;
        const uint8_t f = at(3);
        if (f >= 'A' && f <= 'E') key(nav_key(static_cast<Nav>(static_cast<int>(Nav::f1) + (f - 'A')), 1));
        consume(4);
        return true;
      }
      std::size_t i = 2;
      while (i < held_.size() && at(i) >= 0x20 && at(i) <= 0x3F) ++i;
      if (i >= held_.size()) return final ? lone_escape() : false;
      const uint8_t f = at(i);
      if (f < 0x40 || f > 0x7E) {  // not a sequence after all: drop the broken part
        consume(i);
        return true;
      }
      const std::vector<int> p = split_params(std::string_view(held_).substr(2, i - 2));
      consume(i + 1);
      const int modifier = p.size() > 1 ? p[1] : 1;
      if (f == '~' || f == '^' || f == '$') {
        if (auto n = tilde_key(p[0])) key(nav_key(*n, f == '^' ? 5 : f == '$' ? 2 : modifier));
      } else if (f == 'Z') {
        key(Key{0x00, 0x0F});  // Shift+Tab
      } else if (auto n = letter_key(static_cast<char>(f)); n && p[0] <= 1) {
        // A first parameter above 1 is a report (ESC [ row ; col R), not F3.
        key(nav_key(*n, modifier));
      }
      // Anything else (reports, mouse, focus) is no key.
      return true;
    }
    if (c == 'O') {
      std::size_t i = 2;
      while (i < held_.size() && at(i) >= '0' && at(i) <= '9') ++i;
      if (i >= held_.size()) return final ? lone_escape() : false;
      const char f = static_cast<char>(at(i));
      const int modifier = i > 2 ? at(i - 1) - '0' : 1;
      consume(i + 1);
      if (auto n = letter_key(f))
        key(nav_key(*n, modifier));
      else if (auto k = keypad_key(f))
        key(*k);
      return true;
    }
    if (auto k = alt_key(c)) {
      key(*k);
      consume(2);
      return true;
    }
    return lone_escape();
  }

  if (b == kQuitByte) {
    out.push_back(Input{Input::Kind::quit, {}});
    consume(1);
    return true;
  }
  if (b < 0x20 || b == 0x7F) {
    if (auto k = control_key(b)) key(*k);
    consume(1);
    return true;
  }
  if (b < 0x80) {
    if (auto k = vpc::key_for_char(b)) key(*k);
    consume(1);
    return true;
  }
  const std::size_t n = utf8_length(b);
  if (n == 0) {  // a stray continuation or invalid byte
    consume(1);
    return true;
  }
  if (held_.size() < n) {
    if (!final) return false;
    consume(1);
    return true;
  }
  for (std::size_t i = 1; i < n; ++i) {
    if ((at(i) & 0xC0) != 0x80) {
      consume(i);
      return true;
    }
  }
  // A character the PC has, typed as the BIOS gives an Alt+number-pad character.
  if (auto cp = vpc::utf8_to_cp437(std::string_view(held_).substr(0, n)); cp && cp->size() == 1) {
    if (auto k = vpc::key_for_char(static_cast<uint8_t>((*cp)[0]))) key(*k);
  }
  consume(n);
  return true;
}

}  // namespace terminal
