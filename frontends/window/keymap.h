// Host keys to the BIOS keyboard codes a PC gives for them: the scan code of the key and the
// character code of the key with its shift state, as INT 16h AH=00h returns them.
//
// Printable characters come from the host's text input when it is active, so the user's own
// keyboard layout and dead keys work; the scan code is still that of the key pressed, as a
// keyboard driver for a national layout gives it. Keys with Ctrl or Alt, and every key that
// types no character, go through the table of a US keyboard, as the BIOS itself translates.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/devices/keyboard.h"

namespace window {

struct Modifiers {
  bool shift = false, ctrl = false, alt = false, alt_gr = false, caps = false, num = false;
};
Modifiers modifiers_from(uint16_t sdl_mod);

// What the table gives for one key in one shift state; nullopt where a PC keyboard gives
// nothing through INT 16h AH=00h (Ctrl+Up, a lone Shift, keys a PC does not have).
std::optional<vpc::Key> bios_key(SDL_Scancode key, const Modifiers& m);

// True for a key that, without Ctrl or Alt, types a character.
bool types_character(SDL_Scancode key, const Modifiers& m);

// The scan code (set 1) the PC keyboard sends when the key goes down, E0h first for the grey keys
// of the enhanced keyboard; empty for a key a PC keyboard does not have. It comes up with the
// last byte's bit 7 set.
std::vector<uint8_t> make_code(SDL_Scancode key);

// The keyboard as a person uses it: one per window.
class KeyMapper {
 public:
  // text_input: the host delivers typed characters as text events.
  explicit KeyMapper(bool text_input) : text_input_(text_input) {}

  std::vector<vpc::Key> key_down(SDL_Scancode key, uint16_t sdl_mod);
  std::vector<vpc::Key> key_up(SDL_Scancode key, uint16_t sdl_mod);
  // Text typed, with the modifier state at that moment.
  std::vector<vpc::Key> text(std::string_view utf8, uint16_t sdl_mod);
  // The last key down types its character through a text event still to come.
  bool text_follows() const { return text_scan_ != 0; }

 private:
  bool text_input_;
  uint8_t text_scan_ = 0;  // scan code of the key whose character the next text event carries
  int alt_number_ = -1;    // Alt + keypad digits typed so far, or -1
};

}  // namespace window
