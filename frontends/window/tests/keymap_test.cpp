#include "frontends/window/keymap.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

namespace window {
namespace {

using Keys = std::vector<vpc::Key>;

struct Case {
  SDL_Scancode key;
  uint16_t mod;
  int ascii, scan;  // -1: the key gives nothing
};

constexpr uint16_t kShift = KMOD_LSHIFT, kCtrl = KMOD_LCTRL, kAlt = KMOD_LALT, kCaps = KMOD_CAPS,
                   kNum = KMOD_NUM;

TEST(KeyTable, GivesTheBiosCodes) {
  const Case cases[] = {
      {SDL_SCANCODE_A, 0, 'a', 0x1E},
      {SDL_SCANCODE_A, kShift, 'A', 0x1E},
      {SDL_SCANCODE_A, kCaps, 'A', 0x1E},
      {SDL_SCANCODE_A, kCaps | kShift, 'a', 0x1E},
      {SDL_SCANCODE_Q, 0, 'q', 0x10},
      {SDL_SCANCODE_M, kShift, 'M', 0x32},
      {SDL_SCANCODE_Z, kCtrl, 0x1A, 0x2C},  // Ctrl+Z: end of input
      {SDL_SCANCODE_C, kCtrl, 0x03, 0x2E},  // Ctrl+C: break
      {SDL_SCANCODE_C, kCtrl | kShift, 0x03, 0x2E},
      {SDL_SCANCODE_X, kAlt, 0x00, 0x2D},
      {SDL_SCANCODE_1, 0, '1', 0x02},
      {SDL_SCANCODE_1, kShift, '!', 0x02},
      {SDL_SCANCODE_1, kCaps, '1', 0x02},  // Caps Lock leaves the digits alone
      {SDL_SCANCODE_2, kShift, '@', 0x03},
      {SDL_SCANCODE_0, 0, '0', 0x0B},
      {SDL_SCANCODE_9, kAlt, 0x00, 0x80},
      {SDL_SCANCODE_RETURN, 0, 0x0D, 0x1C},
      {SDL_SCANCODE_RETURN, kCtrl, 0x0A, 0x1C},
      {SDL_SCANCODE_KP_ENTER, 0, 0x0D, 0x1C},
      {SDL_SCANCODE_ESCAPE, 0, 0x1B, 0x01},
      {SDL_SCANCODE_BACKSPACE, 0, 0x08, 0x0E},
      {SDL_SCANCODE_BACKSPACE, kCtrl, 0x7F, 0x0E},
      {SDL_SCANCODE_TAB, 0, 0x09, 0x0F},
      {SDL_SCANCODE_TAB, kShift, 0x00, 0x0F},
      {SDL_SCANCODE_SPACE, 0, 0x20, 0x39},
      {SDL_SCANCODE_UP, 0, 0x00, 0x48},
      {SDL_SCANCODE_DOWN, kShift, 0x00, 0x50},
      {SDL_SCANCODE_LEFT, 0, 0x00, 0x4B},
      {SDL_SCANCODE_RIGHT, kCtrl, 0x00, 0x74},
      {SDL_SCANCODE_PAGEUP, 0, 0x00, 0x49},
      {SDL_SCANCODE_PAGEDOWN, 0, 0x00, 0x51},
      {SDL_SCANCODE_PAGEDOWN, kCtrl, 0x00, 0x76},
      {SDL_SCANCODE_HOME, 0, 0x00, 0x47},
      {SDL_SCANCODE_END, 0, 0x00, 0x4F},
      {SDL_SCANCODE_DELETE, 0, 0x00, 0x53},
      {SDL_SCANCODE_F1, 0, 0x00, 0x3B},
      {SDL_SCANCODE_F10, 0, 0x00, 0x44},
      {SDL_SCANCODE_F1, kShift, 0x00, 0x54},
      {SDL_SCANCODE_F10, kAlt, 0x00, 0x71},
      {SDL_SCANCODE_KP_8, kNum, '8', 0x48},
      {SDL_SCANCODE_KP_8, 0, 0x00, 0x48},  // without Num Lock the pad is the cursor block
      {SDL_SCANCODE_KP_8, kNum | kShift, 0x00, 0x48},
      {SDL_SCANCODE_KP_PERIOD, kNum, '.', 0x53},
      {SDL_SCANCODE_UP, kCtrl, -1, -1},  // only the extended BIOS call reports these
      {SDL_SCANCODE_LSHIFT, kShift, -1, -1},
      {SDL_SCANCODE_KP_5, 0, -1, -1},
  };
  for (const Case& c : cases) {
    const auto key = bios_key(c.key, modifiers_from(c.mod));
    SCOPED_TRACE(std::string(SDL_GetScancodeName(c.key)) + " mod " + std::to_string(c.mod));
    if (c.ascii < 0) {
      EXPECT_FALSE(key.has_value());
      continue;
    }
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->ascii, c.ascii);
    EXPECT_EQ(key->scan, c.scan);
  }
}

TEST(KeyMapper, WithoutTextInputTheTableTypes) {
  KeyMapper keys(false);
  EXPECT_EQ(keys.key_down(SDL_SCANCODE_H, kShift), (Keys{{'H', 0x23}}));
  EXPECT_EQ(keys.key_down(SDL_SCANCODE_RETURN, 0), (Keys{{0x0D, 0x1C}}));
}

TEST(KeyMapper, CharactersComeFromTheTextWithTheKeysScanCode) {
  KeyMapper keys(true);
  // A French layout: the key where a US keyboard has Q types 'a'.
  EXPECT_TRUE(keys.key_down(SDL_SCANCODE_Q, 0).empty());
  EXPECT_EQ(keys.text("a", 0), (Keys{{'a', 0x10}}));
  // A German layout: an umlaut on the key of ';', given in code page 437.
  EXPECT_TRUE(keys.key_down(SDL_SCANCODE_SEMICOLON, 0).empty());
  EXPECT_EQ(keys.text("\xC3\xB6", 0), (Keys{{0x94, 0x27}}));
  // Text with no key (an input method) gets the scan code of a US keyboard, or none.
  EXPECT_EQ(keys.text("Z\xC3\xA9", 0), (Keys{{'Z', 0x2C}, {0x82, 0x00}}));
  // A character the PC cannot show is left out.
  EXPECT_TRUE(keys.text("\xE2\x82\xAC", 0).empty());
}

TEST(KeyMapper, CtrlAndAltGoThroughTheTableAndTheirTextIsDropped) {
  KeyMapper keys(true);
  EXPECT_EQ(keys.key_down(SDL_SCANCODE_Z, kCtrl), (Keys{{0x1A, 0x2C}}));
  EXPECT_EQ(keys.key_down(SDL_SCANCODE_F, kAlt), (Keys{{0x00, 0x21}}));
  EXPECT_TRUE(keys.text("f", kAlt).empty());
  // Keys that type no character do not wait for text.
  EXPECT_EQ(keys.key_down(SDL_SCANCODE_ESCAPE, 0), (Keys{{0x1B, 0x01}}));
  EXPECT_EQ(keys.key_down(SDL_SCANCODE_PAGEDOWN, 0), (Keys{{0x00, 0x51}}));
  // AltGr is a shift of the layout, not Alt: its character comes as text.
  EXPECT_TRUE(keys.key_down(SDL_SCANCODE_Q, KMOD_RALT).empty());
  EXPECT_EQ(keys.text("@", KMOD_RALT), (Keys{{'@', 0x10}}));
}

TEST(KeyMapper, AltWithKeypadDigitsTypesThatCharacterCode) {
  KeyMapper keys(true);
  EXPECT_TRUE(keys.key_down(SDL_SCANCODE_KP_2, kAlt).empty());
  EXPECT_TRUE(keys.key_down(SDL_SCANCODE_KP_1, kAlt).empty());
  EXPECT_TRUE(keys.key_down(SDL_SCANCODE_KP_9, kAlt).empty());
  EXPECT_EQ(keys.key_up(SDL_SCANCODE_LALT, 0), (Keys{{219, 0}}));
  // Alt alone types nothing when it is let go.
  EXPECT_TRUE(keys.key_up(SDL_SCANCODE_LALT, 0).empty());
}

}  // namespace
}  // namespace window
