/*
 * Turns SDL key events into BIOS key words and raw keyboard scan codes, using constant tables that
 * every lookup shares. KeyMapper adds the state that spans events: a key that types a character
 * only parks its scan code at key down, and the text event that follows pairs it with the
 * character. Other keys are answered at once from the tables, and digits typed on the keypad under
 * Alt add up until Alt is released. So key down, text and key up must reach the same mapper in the
 * order they happened.
 */
#include "frontends/window/keymap.h"

#include <SDL_keyboard.h>

#include <array>
#include <string>
#include "platform/codepage_text.h"

namespace window {

namespace {

// One key of a US PC keyboard: the words INT 16h AH=00h returns (scan code in the high byte,
// character in the low byte) for it alone, with Shift, with Ctrl and with Alt; 0 for none.
struct KeyRow {
  SDL_Scancode key;
  uint16_t normal, shift, ctrl, alt;
};

// The normal column also serves scan_of, which takes the key's scan code from its high byte, so it
// must not be 0 in any row. Lookups stop at the first row for a key.
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_1, 0x0231, 0x0221, 0, 0x7800},
    {SDL_SCANCODE_2, 0x0332, 0x0340, 0x0300, 0x7900},
    {SDL_SCANCODE_3, 0x0433, 0x0423, 0, 0x7A00},
    {SDL_SCANCODE_4, 0x0534, 0x0524, 0, 0x7B00},
    {SDL_SCANCODE_5, 0x0635, 0x0625, 0, 0x7C00},
    {SDL_SCANCODE_6, 0x0736, 0x075E, 0x071E, 0x7D00},
    {SDL_SCANCODE_7, 0x0837, 0x0826, 0, 0x7E00},
    {SDL_SCANCODE_8, 0x0938, 0x092A, 0, 0x7F00},
    {SDL_SCANCODE_9, 0x0A39, 0x0A28, 0, 0x8000},
    {SDL_SCANCODE_0, 0x0B30, 0x0B29, 0, 0x8100},
    {SDL_SCANCODE_MINUS, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {SDL_SCANCODE_EQUALS, 0x0D3D, 0x0D2B, 0, 0x8300},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A5B, 0x1A7B, 0x1A1B, 0},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B5D, 0x1B7D, 0x1B1D, 0},
    {SDL_SCANCODE_BACKSLASH, 0x2B5C, 0x2B7C, 0x2B1C, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x2B5C, 0x2B7C, 0x2B1C, 0},
    {SDL_SCANCODE_SEMICOLON, 0x273B, 0x273A, 0, 0},
    {SDL_SCANCODE_APOSTROPHE, 0x2827, 0x2822, 0, 0},
    {SDL_SCANCODE_GRAVE, 0x2960, 0x297E, 0, 0},
    {SDL_SCANCODE_COMMA, 0x332C, 0x333C, 0, 0},
    {SDL_SCANCODE_PERIOD, 0x342E, 0x343E, 0, 0},
    {SDL_SCANCODE_SLASH, 0x352F, 0x353F, 0, 0},
    {SDL_SCANCODE_SPACE, 0x3920, 0x3920, 0x3920, 0x3920},
    {SDL_SCANCODE_RETURN, 0x1C0D, 0x1C0D, 0x1C0A, 0},
    {SDL_SCANCODE_ESCAPE, 0x011B, 0x011B, 0x011B, 0},
    {SDL_SCANCODE_BACKSPACE, 0x0E08, 0x0E08, 0x0E7F, 0},
    {SDL_SCANCODE_TAB, 0x0F09, 0x0F00, 0, 0},
    {SDL_SCANCODE_F1, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {SDL_SCANCODE_F2, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {SDL_SCANCODE_F3, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {SDL_SCANCODE_F4, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {SDL_SCANCODE_F5, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {SDL_SCANCODE_F6, 0x4000, 0x5900, 0x6300, 0x6D00},
    {SDL_SCANCODE_F7, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {SDL_SCANCODE_F8, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {SDL_SCANCODE_F9, 0x4300, 0x5C00, 0x6600, 0x7000},
    {SDL_SCANCODE_F10, 0x4400, 0x5D00, 0x6700, 0x7100},
    {SDL_SCANCODE_F11, 0x8500, 0x8700, 0x8900, 0x8B00},
    // The cursor block: the BIOS hands these out with character 0, whatever Shift says.
    {SDL_SCANCODE_INSERT, 0x5200, 0x5200, 0, 0},
    {SDL_SCANCODE_DELETE, 0x5300, 0x5300, 0, 0},
    {SDL_SCANCODE_HOME, 0x4700, 0x4700, 0x7700, 0},
    {SDL_SCANCODE_END, 0x4F00, 0x4F00, 0x7500, 0},
    {SDL_SCANCODE_PAGEUP, 0x4900, 0x4900, 0x8400, 0},
    {SDL_SCANCODE_PAGEDOWN, 0x5100, 0x5100, 0x7600, 0},
    {SDL_SCANCODE_UP, 0x4800, 0x4800, 0, 0},
    {SDL_SCANCODE_DOWN, 0x5000, 0x5000, 0, 0},
    {SDL_SCANCODE_LEFT, 0x4B00, 0x4B00, 0x7300, 0},
    {SDL_SCANCODE_RIGHT, 0x4D00, 0x4D00, 0x7400, 0},
    {SDL_SCANCODE_KP_DIVIDE, 0x352F, 0x352F, 0, 0},
    {SDL_SCANCODE_KP_MULTIPLY, 0x372A, 0x372A, 0, 0},
    {SDL_SCANCODE_KP_MINUS, 0x4A2D, 0x4A2D, 0, 0},
    {SDL_SCANCODE_KP_PLUS, 0x4E2B, 0x4E2B, 0, 0},
    {SDL_SCANCODE_KP_ENTER, 0x1C0D, 0x1C0D, 0x1C0A, 0},
};

// The keypad keys that Num Lock turns into digits: with it, without it, with Ctrl.
struct PadRow {
  SDL_Scancode key;
  // The digit word doubles as the source of the scan code. A cursor of 0, as for keypad 5, means
  // the key gives nothing without Num Lock.
  uint16_t digit, cursor, ctrl;
};
constexpr PadRow kPad[] = {
    {SDL_SCANCODE_KP_7, 0x4737, 0x4700, 0x7700}, {SDL_SCANCODE_KP_8, 0x4838, 0x4800, 0},
    {SDL_SCANCODE_KP_9, 0x4939, 0x4900, 0x8400}, {SDL_SCANCODE_KP_4, 0x4B34, 0x4B00, 0x7300},
    {SDL_SCANCODE_KP_5, 0x4C35, 0, 0},           {SDL_SCANCODE_KP_6, 0x4D36, 0x4D00, 0x7400},
    {SDL_SCANCODE_KP_1, 0x4F31, 0x4F00, 0x7500}, {SDL_SCANCODE_KP_2, 0x5032, 0x5000, 0},
    {SDL_SCANCODE_KP_3, 0x5133, 0x5100, 0x7600}, {SDL_SCANCODE_KP_0, 0x5230, 0x5200, 0},
    {SDL_SCANCODE_KP_PERIOD, 0x532E, 0x5300, 0},
};

// Scan codes of the letters A-Z, in SDL's alphabetical order.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

std::optional<vpc::Key> from_word(uint16_t word) {
  // Zero marks an empty table cell. Otherwise the word is split, so 0x1C0D becomes character 0x0D
  // with scan code 0x1C.
  if (word == 0) return std::nullopt;
  return vpc::Key{static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}

int pad_digit(SDL_Scancode key) {
  // SDL numbers keypad 0 after keypad 9, so it can't be part of the range below.
  if (key == SDL_SCANCODE_KP_0) return 0;
  if (key >= SDL_SCANCODE_KP_1 && key <= SDL_SCANCODE_KP_9) return key - SDL_SCANCODE_KP_1 + 1;
  return -1;
}

uint8_t scan_of(SDL_Scancode key) {
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return kLetterScan[key - SDL_SCANCODE_A];
  for (const KeyRow& r : kKeys)
    if (r.key == key) return static_cast<uint8_t>(r.normal >> 8);
  for (const PadRow& r : kPad)
    if (r.key == key) return static_cast<uint8_t>(r.digit >> 8);
  return 0;
}

// Splits UTF-8 text into its code points' byte sequences.
std::vector<std::string_view> code_points(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation
    // byte or an invalid lead counts as one, which keeps the loop moving forward.
    std::size_t n = lead < 0x80         ? 1
                    : (lead >> 5) == 6  ? 2
                    : (lead >> 4) == 14 ? 3
                    : (lead >> 3) == 30 ? 4
                                        : 1;
    // A sequence cut off at the end of the text is shortened to the bytes that are there.
    if (i + n > s.size()) n = s.size() - i;
    // The pieces are views into the caller's text and live no longer than it does.
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

Modifiers modifiers_from(uint16_t mod) {
  Modifiers m;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.alt = (mod & KMOD_ALT) != 0;
  // Right Alt counts as AltGr only while left Alt is up. It sets alt as well, so callers that mean
  // plain Alt must also test alt_gr.
  m.alt_gr = (mod & KMOD_MODE) != 0 || ((mod & KMOD_RALT) != 0 && (mod & KMOD_LALT) == 0);
  m.caps = (mod & KMOD_CAPS) != 0;
  m.num = (mod & KMOD_NUM) != 0;
  return m;
}

std::optional<vpc::Key> bios_key(SDL_Scancode key, const Modifiers& m) {
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) {
    const int i = key - SDL_SCANCODE_A;
    const uint8_t scan = kLetterScan[i];
    // Alt is tested before Ctrl, so with both held the letter comes out with character 0.
    if (m.alt) return vpc::Key{0, scan};
    // Ctrl with a letter gives 1 to 26: for C, i is 2 and the character is 3.
    if (m.ctrl) return vpc::Key{static_cast<uint8_t>(i + 1), scan};
    // Shift and Caps Lock cancel each other: both on gives a lower-case letter.
    const bool upper = m.shift != m.caps;
    return vpc::Key{static_cast<uint8_t>((upper ? 'A' : 'a') + i), scan};
  }
  for (const PadRow& r : kPad) {
    if (r.key != key) continue;
    if (m.ctrl) return from_word(r.ctrl);
    if (m.alt) return std::nullopt;  // Alt with keypad digits composes a character code
    // Shift reverses Num Lock for the moment. Keypad 7 gives 0x4737 with Num Lock on, and 0x4700
    // when Shift is held as well.
    return from_word(m.num != m.shift ? r.digit : r.cursor);
  }
  for (const KeyRow& r : kKeys) {
    if (r.key != key) continue;
    if (m.alt) return from_word(r.alt);
    if (m.ctrl) return from_word(r.ctrl);
    return from_word(m.shift ? r.shift : r.normal);
  }
  return std::nullopt;
}

bool types_character(SDL_Scancode key, const Modifiers& m) {
  Modifiers plain = m;
  // Ctrl and Alt are cleared so that the key is judged by its plain or shifted character, which is
  // what lets a key pressed with AltGr count as typing.
  plain.ctrl = plain.alt = false;
  const auto k = bios_key(key, plain);
  // Enter, Tab, Escape and Backspace have characters below 0x20 and function keys have 0, so none
  // of them waits for a text event.
  return k && k->ascii >= 0x20 && k->ascii != 0x7F;
}

std::vector<uint8_t> make_code(SDL_Scancode key) {
  struct Grey {
    SDL_Scancode key;
    uint8_t code;
  };
  constexpr Grey kGrey[] = {
      {SDL_SCANCODE_INSERT, 0x52}, {SDL_SCANCODE_DELETE, 0x53},   {SDL_SCANCODE_HOME, 0x47},
      {SDL_SCANCODE_END, 0x4F},    {SDL_SCANCODE_PAGEUP, 0x49},   {SDL_SCANCODE_PAGEDOWN, 0x51},
      {SDL_SCANCODE_UP, 0x48},     {SDL_SCANCODE_DOWN, 0x50},     {SDL_SCANCODE_LEFT, 0x4B},
      {SDL_SCANCODE_RIGHT, 0x4D},  {SDL_SCANCODE_KP_DIVIDE, 0x35}, {SDL_SCANCODE_KP_ENTER, 0x1C},
      {SDL_SCANCODE_RCTRL, 0x1D},  {SDL_SCANCODE_RALT, 0x38},
  };
  // This comes before scan_of, which would give keypad Enter or the cursor keys the right code but
  // without the E0h prefix.
  for (const Grey& g : kGrey)
    if (g.key == key) return {0xE0, g.code};
  // The modifier and lock keys have no row in the tables. F11 has one, but its BIOS code 0x85 is
  // not the code the keyboard sends.
  switch (key) {
    case SDL_SCANCODE_LSHIFT: return {0x2A};
    case SDL_SCANCODE_RSHIFT: return {0x36};
    case SDL_SCANCODE_LCTRL: return {0x1D};
    case SDL_SCANCODE_LALT: return {0x38};
    case SDL_SCANCODE_CAPSLOCK: return {0x3A};
    case SDL_SCANCODE_NUMLOCKCLEAR: return {0x45};
    case SDL_SCANCODE_SCROLLLOCK: return {0x46};
    case SDL_SCANCODE_F11: return {0x57};
    case SDL_SCANCODE_F12: return {0x58};
    default: break;
  }
  const uint8_t scan = scan_of(key);
  // Bit 7 marks a key coming up, so a table code of 0x80 or more can't be sent as a key going
  // down.
  if (scan == 0 || scan >= 0x80) return {};
  return {scan};
}

std::vector<vpc::Key> KeyMapper::key_down(SDL_Scancode key, uint16_t sdl_mod) {
  const Modifiers m = modifiers_from(sdl_mod);
  if (m.alt && !m.alt_gr && !m.ctrl && pad_digit(key) >= 0) {
    // Digits build a decimal number modulo 256: 1, 6, 5 gives 1, 16, 165, while 3, 0, 0 ends at
    // 300 % 256 = 44. The -1 that means no digits yet counts as 0 here.
    alt_number_ = ((alt_number_ < 0 ? 0 : alt_number_) * 10 + pad_digit(key)) % 256;
    return {};
  }
  const bool plain = !m.ctrl && (!m.alt || m.alt_gr);
  if (text_input_ && plain && types_character(key, m)) {
    text_scan_ = scan_of(key);  // the character follows as text in the user's layout
    return {};
  }
  Modifiers table = m;
  // AltGr also sets alt. Without this a key that types nothing would be looked up in the Alt
  // column.
  if (m.alt_gr) table.alt = false;
  if (auto k = bios_key(key, table)) return {*k};
  return {};
}

std::vector<vpc::Key> KeyMapper::key_up(SDL_Scancode key, uint16_t /*sdl_mod*/) {
  // Releasing Alt delivers the composed character with scan code 0. If no digit was typed, the
  // number is still -1 and nothing is sent.
  if ((key == SDL_SCANCODE_LALT || key == SDL_SCANCODE_RALT) && alt_number_ >= 0) {
    const auto code = static_cast<uint8_t>(alt_number_);
    alt_number_ = -1;
    return {vpc::Key{code, 0}};
  }
  return {};
}

std::vector<vpc::Key> KeyMapper::text(std::string_view utf8, uint16_t sdl_mod) {
  const Modifiers m = modifiers_from(sdl_mod);
  // Text that comes with Ctrl or Alt held was already typed from the table at the key press.
  if (m.ctrl || (m.alt && !m.alt_gr)) return {};
  std::vector<vpc::Key> out;
  for (std::string_view point : code_points(utf8)) {
    const auto cp = vpc::utf8_to_cp437(point);
    if (!cp || cp->size() != 1) continue;  // no PC character for it
    const auto ch = static_cast<uint8_t>((*cp)[0]);
    // Control characters are dropped because their keys were already answered from the table at
    // key down.
    if (ch < 0x20 || ch == 0x7F) continue;
    uint8_t scan = text_scan_;
    // With no key press waiting, the scan code is looked up from the character, and stays 0 if no
    // key is found for it.
    if (scan == 0) {
      const auto k = vpc::key_for_char(ch);
      scan = k ? k->scan : 0;
    }
    // The parked code belongs to one character only. Later characters of the same text look up
    // their own, and text_follows turns false.
    text_scan_ = 0;
    out.push_back({ch, scan});
  }
  return out;
}

}  // namespace window
