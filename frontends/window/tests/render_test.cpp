// The monitor's picture of the text modes and mode 13h, against small reference pictures and the
// VGA's rules pixel by pixel.
#include "platform/render/render.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "png_io.h"

namespace {

using window::testing::matches_golden;

// A text screen as the BIOS leaves it after setting mode 3, every cell blank.
struct TextScreen {
  vpc::Vga vga;
  TextScreen() {
    vga.set_mode(3, vpc::rom_font_8x16());
    for (std::size_t i = 0; i < vga.text.size(); i += 2) vga.text[i + 1] = 0x00;
    hide_cursor();
  }
  void put(unsigned cell, uint8_t ch, uint8_t attr) {
    vga.text[cell * 2] = ch;
    vga.text[cell * 2 + 1] = attr;
  }
  void write(unsigned cell, std::string_view s, uint8_t attr) {
    for (char c : s) put(cell++, static_cast<uint8_t>(c), attr);
  }
  void hide_cursor() { vga.crtc[0x0A] = 0x20; }
  void cursor(unsigned cell, uint8_t start, uint8_t end) {
    vga.crtc[0x0A] = start;
    vga.crtc[0x0B] = end;
    vga.crtc[0x0E] = static_cast<uint8_t>(cell >> 8);
    vga.crtc[0x0F] = static_cast<uint8_t>(cell);
  }
  vpc::Image render(uint64_t frame = 0) const {
    vpc::Image image;
    vpc::render_display(vga, frame, image);
    return image;
  }
};

uint32_t colour(int ega) {  // the default text colours as the monitor shows them
  const uint8_t levels[4] = {0x00, 0x55, 0xAA, 0xFF};
  const int r = ((ega >> 2) & 1) * 2 + ((ega >> 5) & 1), g = ((ega >> 1) & 1) * 2 + ((ega >> 4) & 1),
            b = (ega & 1) * 2 + ((ega >> 3) & 1);
  return static_cast<uint32_t>(levels[r]) << 16 | levels[g] << 8 | levels[b];
}
const uint32_t kBlack = 0x000000, kBlue = colour(1), kYellow = colour(62), kWhite = colour(63);

uint32_t pixel(const vpc::Image& image, int x, int y) {
  return image.pixels[static_cast<std::size_t>(y * image.width + x)];
}

// The first line of a glyph with its eighth dot set.
int line_with_last_dot(uint8_t ch) {
  for (int line = 0; line < 16; ++line)
    if (vpc::rom_font_8x16()[ch * 16 + line] & 1) return line;
  return -1;
}

TEST(TextRender, NinthColumnRepeatsTheEighthOnlyForLineDrawing) {
  TextScreen s;
  for (int ch = 0xB0; ch <= 0xDF; ++ch)
    s.put(static_cast<unsigned>(ch - 0xB0), static_cast<uint8_t>(ch), 0x1E);
  for (int ch = 0xC0; ch <= 0xDF; ++ch)
    s.put(static_cast<unsigned>(160 + ch - 0xC0), static_cast<uint8_t>(ch), 0x1E);
  s.write(240, "M|", 0x1E);
  const vpc::Image image = s.render();
  EXPECT_TRUE(matches_golden("ninth_column", image));
  struct Case {
    uint8_t ch;
    unsigned cell;
    uint32_t ninth;
  };
  const Case cases[] = {
      {0xC4, 160 + 4, kYellow}, {0xDB, 160 + 0x1B, kYellow}, {0xB2, 2, kBlue}, {'M', 240, kBlue}};
  for (const Case& c : cases) {
    const int line = line_with_last_dot(c.ch);
    ASSERT_GE(line, 0);
    const int y = static_cast<int>(c.cell / 80) * 16 + line;
    const int x = static_cast<int>(c.cell % 80) * 9;
    EXPECT_EQ(pixel(image, x + 7, y), kYellow) << std::hex << int{c.ch};
    EXPECT_EQ(pixel(image, x + 8, y), c.ninth) << std::hex << int{c.ch};
  }
  // With line graphics switched off in the attribute controller every ninth dot is background.
  s.vga.attribute_mode &= static_cast<uint8_t>(~0x04);
  const vpc::Image plain = s.render();
  EXPECT_EQ(pixel(plain, 4 * 9 + 8, 160 / 80 * 16 + line_with_last_dot(0xC4)), kBlue);
}

TEST(TextRender, BlinkingCharactersVanishInTheOffPhaseOnAnEightColourBackground) {
  TextScreen s;
  s.write(0, "blink", 0x8F);  // blinking white on black
  s.write(80, "steady", 0x0F);
  s.write(160, "bright", 0xF0);  // blink bit set: light grey background, not white
  const vpc::Image on = s.render(0), off = s.render(16);
  EXPECT_TRUE(matches_golden("blink_off", off));
  const int line = 8;  // through the middle of the lower-case letters
  bool glyph_on = false;
  for (int x = 0; x < 5 * 9; ++x) {
    glyph_on |= pixel(on, x, line) == kWhite;
    EXPECT_EQ(pixel(off, x, line), kBlack) << x;
  }
  EXPECT_TRUE(glyph_on);
  EXPECT_EQ(pixel(off, 0, 16 + line), pixel(on, 0, 16 + line));
  EXPECT_EQ(pixel(off, 5, 32), colour(7));
  EXPECT_EQ(s.render(31).pixels, off.pixels);
  EXPECT_EQ(s.render(32).pixels, on.pixels);
  // With blinking switched off the bit selects the bright backgrounds and nothing blinks.
  s.vga.attribute_mode &= static_cast<uint8_t>(~0x08);
  EXPECT_EQ(pixel(s.render(16), 5, 32), kWhite);
}

TEST(TextRender, CursorCoversItsLinesInTheForegroundAndBlinksTwiceAsFast) {
  TextScreen s;
  s.write(2 * 80, "cursor here", 0x1E);
  s.cursor(2 * 80 + 6, 13, 14);
  const vpc::Image on = s.render(0);
  EXPECT_TRUE(matches_golden("cursor", on));
  for (int x = 6 * 9; x < 7 * 9; ++x) {
    EXPECT_EQ(pixel(on, x, 2 * 16 + 13), kYellow);
    EXPECT_EQ(pixel(on, x, 2 * 16 + 14), kYellow);
    EXPECT_EQ(pixel(on, x, 2 * 16 + 15), kBlue);
  }
  s.hide_cursor();
  const vpc::Image none = s.render(0);
  s.cursor(2 * 80 + 6, 13, 14);
  EXPECT_EQ(s.render(8).pixels, none.pixels);
  EXPECT_EQ(s.render(16).pixels, on.pixels);
  s.cursor(2 * 80 + 6, 14, 13);  // start below end: no cursor
  EXPECT_EQ(s.render(0).pixels, none.pixels);
}

TEST(TextRender, CellHeightTwoShowsThePagesBehindPageZero) {
  TextScreen s;
  for (unsigned r = 0; r < 25; ++r) s.write(r * 80, "page 0 row " + std::to_string(r + 1), 0x1F);
  s.write(2000, "page 1", 0x4E);
  s.vga.crtc[0x09] = 2;
  const vpc::Image image = s.render();
  EXPECT_TRUE(matches_golden("cell_height_2", image));
  // Three lines a row: screen row 25 starts at line 75, where page 1 begins.
  EXPECT_EQ(pixel(image, 4 * 9 + 4, 25 * 3), colour(4));
  EXPECT_EQ(pixel(image, 4 * 9 + 4, 24 * 3), kBlue);
  EXPECT_EQ(pixel(image, 4, 26 * 3 + 1), kBlack);  // page 1's second row is blank
}

TEST(TextRender, ShiftedDisplayStartRunsEachRowIntoTheNext) {
  TextScreen s;
  for (unsigned r = 0; r < 25; ++r) {
    s.put(2000 + r * 80, static_cast<uint8_t>('A' + r), 0x2F);       // page 1, column 0
    s.put(2000 + r * 80 + 79, static_cast<uint8_t>('a' + r), 0x4F);  // page 1, column 79
  }
  s.vga.crtc[0x13] = 40;
  s.vga.crtc[0x0C] = 2078 >> 8;
  s.vga.crtc[0x0D] = 2078 & 0xFF;
  const vpc::Image image = s.render();
  EXPECT_TRUE(matches_golden("display_start_2078", image));
  // Screen column 1 shows memory column 79 of the same row, column 2 column 0 of the next.
  EXPECT_EQ(pixel(image, 1 * 9 + 8, 3 * 16 + 8), colour(4));
  EXPECT_EQ(pixel(image, 2 * 9 + 8, 3 * 16 + 8), colour(2));
  EXPECT_EQ(pixel(image, 0 * 9 + 8, 3 * 16 + 8), kBlack);
}

TEST(GraphicsRender, Mode13hPixelsGoThroughTheDacAndDisplayOffIsBlack) {
  vpc::Vga vga;
  vga.set_mode(0x13, vpc::rom_font_8x16());
  vga.frame_buffer[7 * 320 + 5] = 200;
  vga.dac[200] = {63, 0, 32};
  vpc::Image image;
  vpc::render_display(vga, 0, image);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  EXPECT_EQ(pixel(image, 5, 7), 0xFF0082u);
  EXPECT_EQ(pixel(image, 6, 7), 0u);
  vga.seq[1] |= 0x20;
  vpc::render_display(vga, 0, image);
  EXPECT_EQ(pixel(image, 5, 7), 0u);
}

TEST(DisplayCache, RedrawsOnlyWhenThePictureChanges) {
  TextScreen s;
  s.write(0, "x", 0x07);
  s.cursor(0, 14, 15);
  vpc::DisplayCache cache;
  EXPECT_TRUE(cache.update(s.vga, 0));
  EXPECT_EQ(cache.image().pixels, s.render(0).pixels);
  EXPECT_FALSE(cache.update(s.vga, 7));
  EXPECT_TRUE(cache.update(s.vga, 8));  // the cursor blinks off
  EXPECT_EQ(cache.image().pixels, s.render(8).pixels);
  s.put(1, 'y', 0x07);
  EXPECT_TRUE(cache.update(s.vga, 9));
  s.vga.plane2['y' * 32 + 3] ^= 0xFF;  // a glyph rewritten through plane 2
  EXPECT_TRUE(cache.update(s.vga, 10));
  EXPECT_EQ(cache.image().pixels, s.render(10).pixels);
  s.vga.dac[1] = {1, 2, 3};
  EXPECT_TRUE(cache.update(s.vga, 11));
  s.vga.set_mode(0x13, vpc::rom_font_8x16());
  EXPECT_TRUE(cache.update(s.vga, 12));
  EXPECT_EQ(cache.image().width, 320);
  s.vga.frame_buffer[100] = 9;
  EXPECT_TRUE(cache.update(s.vga, 13));
  EXPECT_FALSE(cache.update(s.vga, 14));
}

}  // namespace
