/*
 * Looks up the BIOS code pair (character and scan code) for a typed character or a key name, and
 * works backwards from such a pair to the bytes a keyboard would send. The lookups search constant
 * tables, so they share no changing state and can be called in any order. For the way back,
 * keystroke_for deals with the special forms itself and leaves the rest to physical_key, which
 * finds the key and its modifier from the pair alone.
 */
#include "platform/devices/keyboard.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vpc {

namespace {

// US layout: the scan code of each printable ASCII character, shifted or not.
constexpr std::string_view kUnshifted[] = {
    "\x02"
    "1",
    "\x03"
    "2",
    "\x04"
    "3",
    "\x05"
    "4",
    "\x06"
    "5",
    "\x07"
    "6",
    "\x08"
    "7",
    "\x09"
    "8",
    "\x0A"
    "9",
    "\x0B"
    "0",
    "\x0C-",
    "\x0D=",
    "\x1A[",
    "\x1B]",
    "\x27;",
    "\x28'",
    "\x29`",
    "\x2B\\",
    "\x33,",
    "\x34.",
    "\x35/",
    "\x39 "};
// Scan code first, then the character. shifted_char searches this table too, so a character listed
// here is sent with Shift held.
constexpr std::string_view kShifted[] = {"\x02!", "\x03@",  "\x04#", "\x05$", "\x06%", "\x07^", "\x08&",
                                         "\x09*", "\x0A(",  "\x0B)", "\x0C_", "\x0D+", "\x1A{", "\x1B}",
                                         "\x27:", "\x28\"", "\x29~", "\x2B|", "\x33<", "\x34>", "\x35?"};
// The NULs fill the scan codes between the letter rows: 'a' is at index 14, giving 10h + 14 = 1Eh,
// and 'z' at 28, giving 2Ch.
constexpr char kLetterRows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";  // from scan 10h

uint8_t letter_scan(char lower) {
  // The bound leaves out the closing NUL, but a NUL argument would still match the padding, so
  // callers pass only a to z.
  for (std::size_t i = 0; i + 1 < sizeof(kLetterRows); ++i) {
    if (kLetterRows[i] == lower) return static_cast<uint8_t>(0x10 + i);
  }
  return 0;
}

struct NamedKey {
  std::string_view name;
  Key key;
};
constexpr NamedKey kNamed[] = {
    {"enter", {0x0D, 0x1C}}, {"esc", {0x1B, 0x01}},  {"space", {0x20, 0x39}}, {"tab", {0x09, 0x0F}},
    {"bs", {0x08, 0x0E}},    {"up", {0x00, 0x48}},   {"down", {0x00, 0x50}},  {"left", {0x00, 0x4B}},
    {"right", {0x00, 0x4D}}, {"pgup", {0x00, 0x49}}, {"pgdn", {0x00, 0x51}},  {"home", {0x00, 0x47}},
    {"end", {0x00, 0x4F}},   {"ins", {0x00, 0x52}},  {"del", {0x00, 0x53}},   {"f1", {0x00, 0x3B}},
    {"f2", {0x00, 0x3C}},    {"f3", {0x00, 0x3D}},   {"f4", {0x00, 0x3E}},    {"f5", {0x00, 0x3F}},
    {"f6", {0x00, 0x40}},    {"f7", {0x00, 0x41}},   {"f8", {0x00, 0x42}},    {"f9", {0x00, 0x43}},
    {"f10", {0x00, 0x44}},   {"f11", {0x00, 0x85}},  {"f12", {0x00, 0x86}},   {"pause", kPauseKey},
};

}  // namespace

std::string named_key_list() {
  std::string list;
  for (const NamedKey& k : kNamed) {
    // The function keys are folded into one range, written out when f1 is met; the range is fixed
    // text and does not follow the table.
    if (k.name.size() > 1 && k.name[0] == 'f' && std::isdigit(static_cast<unsigned char>(k.name[1]))) {
      if (k.name == "f1") list += " f1-f12";
      continue;
    }
    list += " " + std::string(k.name);
  }
  // Drops the blank that every entry puts in front of itself.
  return list.substr(1);
}

std::optional<Key> key_for_char(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return Key{ch, letter_scan(static_cast<char>(ch))};
  if (ch >= 'A' && ch <= 'Z') return Key{ch, letter_scan(static_cast<char>(ch - 'A' + 'a'))};
  for (auto s : kUnshifted)
    if (static_cast<uint8_t>(s[1]) == ch) return Key{ch, static_cast<uint8_t>(s[0])};
  for (auto s : kShifted)
    if (static_cast<uint8_t>(s[1]) == ch) return Key{ch, static_cast<uint8_t>(s[0])};
  if (ch == 0x0D) return Key{0x0D, 0x1C};
  if (ch == 0x1B) return Key{0x1B, 0x01};
  if (ch == 0x08) return Key{0x08, 0x0E};
  if (ch == 0x09) return Key{0x09, 0x0F};
  // The zero scan code is what keystroke_for recognises as Alt and keypad entry.
  if (ch >= 0x80) return Key{ch, 0x00};  // typed on the numeric pad with Alt held
  return std::nullopt;
}

std::optional<Key> key_for_name(std::string_view name) {
  for (const auto& k : kNamed)
    if (k.name == name) return k.key;
  if (name.size() == 6 && name.substr(0, 5) == "ctrl-" && name[5] >= 'a' && name[5] <= 'z') {
    // ctrl-c gives character 03h with scan code 2Eh, the C key's own.
    return Key{static_cast<uint8_t>(name[5] - 'a' + 1), letter_scan(name[5])};
  }
  return std::nullopt;
}

namespace {

constexpr uint8_t kLeftShift = 0x2A, kCtrl = 0x1D, kAlt = 0x38, kBreak = 0x80, kExtended = 0xE0;

bool shifted_char(uint8_t ch) {
  if (ch >= 'A' && ch <= 'Z') return true;
  for (auto s : kShifted)
    if (static_cast<uint8_t>(s[1]) == ch) return true;
  return false;
}

// The physical key and the modifier held with it, for a BIOS scan code (the BIOS gives
// combinations with Shift, Ctrl and Alt codes of their own).
std::pair<uint8_t, uint8_t> physical_key(Key k) {
  const uint8_t s = k.scan, a = k.ascii;
  // Shift+F1 to F10 run from 54h, so 5Dh becomes 3Bh + 9 = 44h, F10.
  if (s >= 0x54 && s <= 0x5D) return {kLeftShift, static_cast<uint8_t>(0x3B + s - 0x54)};
  if (s >= 0x5E && s <= 0x67) return {kCtrl, static_cast<uint8_t>(0x3B + s - 0x5E)};
  if (s >= 0x68 && s <= 0x71) return {kAlt, static_cast<uint8_t>(0x3B + s - 0x68)};
  if (s >= 0x78 && s <= 0x83) return {kAlt, static_cast<uint8_t>(0x02 + s - 0x78)};
  switch (s) {
    case 0x72: return {kCtrl, 0x37};
    case 0x73: return {kCtrl, 0x4B};
    case 0x74: return {kCtrl, 0x4D};
    case 0x75: return {kCtrl, 0x4F};
    case 0x76: return {kCtrl, 0x51};
    case 0x77: return {kCtrl, 0x47};
    case 0x84: return {kCtrl, 0x49};
    case 0x85:
    case 0x86: return {0, static_cast<uint8_t>(0x57 + s - 0x85)};
    case 0x87:
    case 0x88: return {kLeftShift, static_cast<uint8_t>(0x57 + s - 0x87)};
    case 0x89:
    case 0x8A: return {kCtrl, static_cast<uint8_t>(0x57 + s - 0x89)};
    case 0x8B:
    case 0x8C: return {kAlt, static_cast<uint8_t>(0x57 + s - 0x8B)};
    default: break;
  }
  // Only codes from 8Dh up still pass this test; clearing bit 7 keeps the make code from looking
  // like a break code.
  if (s >= 0x59) return {0, static_cast<uint8_t>(s & 0x7F)};
  const bool typing_key = (s >= 0x02 && s <= 0x0D) || (s >= 0x10 && s <= 0x35);
  // A typing key without a character means Alt: character 0 with 1Eh is Alt+A. Cursor and function
  // keys also have character 0, but lie outside the range.
  if (a == 0 && typing_key) return {kAlt, s};
  if (a == 0 && s == 0x0F) return {kLeftShift, s};  // Shift+Tab
  // The scan code tells these keys from Ctrl with a letter: 0Dh with 1Ch is Enter, but 0Dh with
  // 32h is Ctrl+M.
  const bool plain_control = (s == 0x1C && a == 0x0D) || (s == 0x01 && a == 0x1B) ||
                             (s == 0x0E && a == 0x08) || (s == 0x0F && a == 0x09);
  if ((a != 0 && a < 0x20 && !plain_control) || (a == 0x7F && s == 0x0E)) return {kCtrl, s};
  if (shifted_char(a)) return {kLeftShift, s};
  return {0, s};
}

}  // namespace

Keystroke keystroke_for(Key k) {
  Keystroke out;
  if (k == kPauseKey) {  // no byte of it is a key for the buffer
    out.bytes = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
    // An index past the last byte makes KeyboardController::type send all six without a meaning
    // and hold nothing back.
    out.meaning = out.bytes.size();
    return out;
  }
  // Must come before the E0h test: character E0h from key_for_char has scan code 0 and would
  // otherwise be taken for a grey key.
  if (k.scan == 0) {
    // A character typed on the keypad with Alt held: the BIOS gives it when Alt comes up.
    out.bytes = {kAlt, static_cast<uint8_t>(kAlt | kBreak)};
    out.meaning = 1;
    return out;
  }
  if (k.ascii == kExtended) {  // the grey cursor keys of the enhanced keyboard
    out.bytes = {kExtended, k.scan, kExtended, static_cast<uint8_t>(k.scan | kBreak)};
    out.meaning = 1;
    return out;
  }
  const auto [modifier, make] = physical_key(k);
  if (modifier) out.bytes.push_back(modifier);
  // Taken before the make code is added, so it is that code's index: 1 after a modifier, 0
  // without. 'A' (41h, 1Eh) gives 2A 1E 9E AA with meaning 1.
  out.meaning = out.bytes.size();
  out.bytes.push_back(make);
  out.bytes.push_back(static_cast<uint8_t>(make | kBreak));
  if (modifier) out.bytes.push_back(static_cast<uint8_t>(modifier | kBreak));
  return out;
}

}  // namespace vpc
