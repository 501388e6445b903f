// The scroll text reader: what each form of markup shows, and what its commands set.
#include <gtest/gtest.h>

#include "loader/tests/fixture.h"

namespace {

using loader::LoaderState;
using loader::testing::run_routine;

// The characters of the next `count` glyphs, with '|' for the blank that stands for the end mark.
std::string shown(std::string_view text, int count, std::unique_ptr<LoaderState>* keep = nullptr) {
  std::string out;
  auto r = run_routine(
      [&](LoaderState& s) {
        for (int i = 0; i < count; ++i) {
          const uint8_t ch = loader::next_character();
          out += (ch == ' ' && s.text_index == 65535) ? '|' : static_cast<char>(ch);
        }
      },
      text);
  if (keep) *keep = std::move(r.state);
  return out;
}

struct ShownCase {
  const char* text;
  int count;
  const char* expected;
};

TEST(Markup, WhatEachFormShows) {
  const ShownCase cases[] = {
      {"[[a]b[END]", 5, "[a]b|"},
      {"[tg 2,1][END]", 8, "tg 2,1]|"},
      {"[Tz 5][END]", 4, " 5]|"},
      {"[EN][END]", 2, "]|"},
      {"[ENx[END]", 2, "x|"},
      {"[Qa[END]", 3, "Qa|"},
      {"ab[END]zz", 6, "ab|ab|"},
      {"[Tc 7][Ts 2][Tf 3]A[END]", 2, "A|"},
      {"[M 1]x[END]", 2, "x|"},
      // Malformed: no end mark, a command cut off by the end, an empty text.
      {"ab", 6, "ab|ab|"},
      {"a[Tc 5", 4, "a|a|"},
      {"", 2, "||"},
      // Too many arguments: the closing read takes the extra one, the ']' shows.
      {"[Tc 5,6]x[END]", 3, "]x|"},
      // An argument longer than four characters is read to its end.
      {"[Tc 123456789]x[END]", 2, "x|"},
      // Commands with numbers that name nothing are read whole and change nothing.
      {"[Cs 16,3]x[Tf 9]y[Tg 9,1,2,3]z[END]", 4, "xyz|"},
      {"[Tg 9]z[END]", 2, "z|"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.text, c.count), c.expected) << c.text;
}

TEST(Markup, ArgumentsTakeTheirLeadingDigits) {
  std::unique_ptr<LoaderState> s;
  // "12345" keeps its first four characters; " 9" begins with a space and is 0; "7x" is 7.
  shown("[Tm 12345, 9,7x,0300,65535,8,9,10]![END]", 1, &s);
  EXPECT_EQ(s->band.protected_colours, (std::array<uint16_t, 8>{1234, 0, 7, 300, 6553, 8, 9, 10}));
}

TEST(Markup, SpeedCodesAndFontCommands) {
  struct Case {
    const char* text;
    uint16_t speed, glyph_height, top_offset;
  } cases[] = {
      {"[Ts 0]", 2, 16, 8},        {"[Ts 1]", 4, 16, 8},       {"[Ts 2]", 8, 16, 8},
      {"[Ts 3]", 8, 16, 8},        {"[Ts 40]", 8, 16, 8},      {"[Tf 0]", 4, 8, 12},
      {"[Tf 1]", 4, 14, 9},        {"[Td 1]", 4, 32, 0},       {"[Tf 1][Td 1]", 4, 28, 2},
      {"[Tv 3]", 4, 16, 3},        {"[Tv 3][Ts 2]", 8, 16, 8}, {"[Tf 8]", 4, 16, 8},
  };
  for (const auto& c : cases) {
    std::unique_ptr<LoaderState> s;
    shown(std::string(c.text) + "![END]", 1, &s);
    EXPECT_EQ(s->scroll_speed, c.speed) << c.text;
    EXPECT_EQ(s->row_length, 328 - c.speed) << c.text;
    EXPECT_EQ(s->glyph_height, c.glyph_height) << c.text;
    EXPECT_EQ(s->top_offset, c.top_offset) << c.text;
  }
}

TEST(Markup, ColourListsOfTiAndTg) {
  std::unique_ptr<LoaderState> s;
  shown("[Ti 4,100]![END]", 1, &s);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(s->colour_map[y * 8 + x], 100 + y + x) << y << "," << x;

  shown("[Ti 0,250]![END]", 1, &s);  // 250-255, then on from 0
  for (int y = 0; y < 32; ++y) ASSERT_EQ(s->colour_map[y * 8], (250 + 31 - y) & 0xFF) << y;

  shown("[Tg 2, 130,135,140,145,150,155,160,165]![END]", 1, &s);
  EXPECT_EQ(s->colour_map[0], 0);  // the second argument begins with a space
  for (int x = 1; x < 8; ++x) EXPECT_EQ(s->colour_map[31 * 8 + x], 130 + 5 * x);

  shown("[Tg 8,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]![END]", 1, &s);
  EXPECT_EQ(s->colour_map[15 * 8 + 3], 1);   // the centre: index 0
  EXPECT_EQ(s->colour_map[0 * 8 + 0], 0);    // index 18, which Tg leaves as it was
  EXPECT_EQ(s->colour_map[1 * 8 + 0], 18);

  shown("[Tc 7]![END]", 1, &s);
  for (uint8_t c : s->colour_map) ASSERT_EQ(c, 7);
}

TEST(Markup, BandAndSlotCommands) {
  struct Case {
    const char* text;
    uint8_t motion;
  } motions[] = {{"[Tw 3]", 0}, {"[Tw 0][Tw 3]", 1}, {"[Tw 4][Tw 3]", 1}, {"[Tw 4]", 4}, {"[Tw 263]", 7}};
  for (const auto& c : motions) {
    std::unique_ptr<LoaderState> s;
    shown(std::string(c.text) + "![END]", 1, &s);
    EXPECT_EQ(s->band.motion, c.motion) << c.text;
  }

  std::unique_ptr<LoaderState> s;
  shown("[Tl 10][Tr 400][Tt 50][Tb 100][Cc 3,250,5,1,200][Cs 0,7][Cd 1,2][Cf 2,10][Cl 2,20][M 2]![END]", 1, &s);
  EXPECT_EQ(s->band.window_left, 10);
  EXPECT_EQ(s->band.window_right, 400);
  EXPECT_EQ(s->band.top_limit, 50);
  EXPECT_EQ(s->band.bottom_limit, 100);
  const loader::CycleSlot& three = s->slots[3];
  EXPECT_EQ((std::array<int, 4>{three.low, three.high, three.mode, three.delay}), (std::array<int, 4>{250, 5, 1, 200}));
  EXPECT_EQ(s->slots[0].delay, 7);
  EXPECT_EQ(s->slots[1].mode, 2);
  EXPECT_EQ(s->slots[2].low, 10);
  EXPECT_EQ(s->slots[2].high, 20);
  EXPECT_EQ(s->player.music_on, 1);
  EXPECT_EQ(s->player.note_index, 65535);
}

TEST(Markup, PaletteAndDisplayCommandsActAtOnce) {
  uint8_t display_after_off = 0;
  std::array<uint8_t, 6> seen{};
  auto r = run_routine(
      [&](LoaderState&) {
        loader::next_character();  // [Pc 10,1,2,3] [Sb 0]
        pc::outb(0x3C4, 1);
        display_after_off = pc::inb(0x3C5);
        pc::outb(0x3C7, 10);
        for (int i = 0; i < 3; ++i) seen[i] = pc::inb(0x3C9);
        loader::next_character();  // [Pr 9,2] [Sb 1]
        pc::outb(0x3C7, 10);
        for (int i = 3; i < 6; ++i) seen[i] = pc::inb(0x3C9);
      },
      "[Pc 10,1,2,300][Pc 0,5,5,5][Pc 255,1,1,1][Sb 0]a[Pr 9,2][Pr 250,10][Sb 1]b[END]");
  EXPECT_EQ(display_after_off & 0x20, 0x20);
  EXPECT_FALSE(r.run.machine->vga().display_off());
  const auto& palette = loader::kPictureBlock;
  EXPECT_EQ(seen, (std::array<uint8_t, 6>{1, 2, 300 & 0x3F, palette[30], palette[31], palette[32]}));
  // Pr 250,10 restores 250-255 and stops at the end of the table.
  const auto& dac = r.run.machine->vga().dac;
  EXPECT_EQ(dac[255].r, palette[765]);
  EXPECT_EQ((std::array<int, 3>{dac[0].r, dac[0].g, dac[0].b}), (std::array<int, 3>{5, 5, 5}));
}

}  // namespace
