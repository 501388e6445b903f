// Screenshots as palette PNGs: what a viewer decodes is the picture the monitor shows, in the
// smallest palette form the colours allow.
#include "frontends/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <functional>

#include "platform/machine.h"
#include "tests/png_rgb.h"

namespace {

struct Decoded {
  int depth = 0, colour_type = -1;
  vpc::Image image;
};

// What a viewer sees: the header's form and every pixel as RGB.
bool decode(const std::vector<uint8_t>& file, Decoded& out) {
  // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes. IHDR's data starts at 16 with
  // width and height, 4 bytes each, which puts the depth at 24 and the colour type at 25.
  if (file.size() < 33) return false;
  out.depth = file[24];
  out.colour_type = file[25];
  return tests::decode_png_rgb(file.data(), file.size(), out.image.width, out.image.height,
                               out.image.pixels);
}

vpc::Vga text_vga() {
  vpc::Vga vga;
  vga.set_mode(3, vpc::rom_font_8x16());
  return vga;
}

// `colours` must be from 1 to 256: zero would divide by zero, and above 256 the step 256 / colours
// becomes 0, leaving one colour number.
vpc::Vga graphics_vga(int colours) {
  vpc::Vga vga;
  vga.set_mode(0x13, vpc::rom_font_8x16());
  // Red and green change only every fourth entry, so the table holds 64 different colours. With
  // 200 numbers (step 1) 50 of them are used, still too many for 4 bits; with 12 numbers (step 21:
  // 0, 21, ... 231) all 12 differ.
  for (int i = 0; i < 256; ++i) vga.dac[i] = {static_cast<uint8_t>(i / 4), static_cast<uint8_t>(63 - i / 4), 9};
  // Colour numbers spread over the whole table, so a compact palette must renumber them.
  for (int i = 0; i < 64000; ++i) vga.frame_buffer[i] = static_cast<uint8_t>((i % 320 + i / 320) % colours * (256 / colours));
  return vga;
}

struct Case {
  const char* name;
  std::function<vpc::Vga()> screen;
  int depth, colour_type;
};

TEST(Screenshot, DecodesToTheDisplayInTheSmallestPaletteForm) {
  const Case cases[] = {
      {"text in two colours", [] {
         vpc::Vga vga = text_vga();
         // Even bytes are characters and odd bytes attributes, 80 x 25 cells of two bytes. Two
         // colours would fit in one bit, yet the expected depth is 4.
         for (int i = 0; i < 4000; i += 2) vga.text[i] = static_cast<uint8_t>('A' + i % 26), vga.text[i + 1] = 0x1E;
         return vga;
       }, 4, PNG_COLOR_TYPE_PALETTE},
      {"text in all sixteen, blinking and line drawing", [] {
         vpc::Vga vga = text_vga();
         // The cast keeps the low 8 bits of the attribute, so bit 7, the blink bit, is set in some
         // cells and clear in others.
         for (int i = 0; i < 4000; i += 2) vga.text[i] = static_cast<uint8_t>(0xB0 + i % 48), vga.text[i + 1] = static_cast<uint8_t>(i * 7);
         return vga;
       }, 4, PNG_COLOR_TYPE_PALETTE},
      {"mode 13h in 200 colours", [] { return graphics_vga(200); }, 8, PNG_COLOR_TYPE_PALETTE},
      {"mode 13h in 12 of its 256", [] { return graphics_vga(12); }, 4, PNG_COLOR_TYPE_PALETTE},
      {"display switched off", [] {
         vpc::Vga vga = graphics_vga(200);
         // This bit blanks the screen while the frame buffer keeps its 200 colour numbers; the
         // expected depth of 4 shows that the file follows the displayed picture, not the memory.
         vga.seq[1] |= 0x20;
         return vga;
       }, 4, PNG_COLOR_TYPE_PALETTE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vpc::Vga vga = c.screen();
    vpc::Image shown;
    vpc::render_display(vga, 0, shown);
    Decoded d;
    ASSERT_TRUE(decode(host::encode_png(shown), d));
    EXPECT_EQ(d.depth, c.depth);
    EXPECT_EQ(d.colour_type, c.colour_type);
    ASSERT_EQ(d.image.width, shown.width);
    ASSERT_EQ(d.image.height, shown.height);
    EXPECT_EQ(d.image.pixels, shown.pixels);
  }
}

// A text screen is written from its colour numbers without the true-colour picture; the file must
// be the one the true-colour picture gives, byte for byte, however the screen is set up.
TEST(Screenshot, ATextScreenFromItsColourNumbersIsTheTrueColourFile) {
  // `setup` alters a fresh text screen, and `frame` is given to both renderers, so that they draw
  // the same blink phase.
  struct TextCase {
    const char* name;
    std::function<void(vpc::Vga&)> setup;
    uint64_t frame;
  };
  const auto fill = [](vpc::Vga& vga, int attr_step) {
    // i / 2 is the cell number, so with step 7 the first attributes are 0x1E, 0x25 and 0x2C,
    // wrapping at 256. An odd step reaches all 256 attributes within the 2000 cells; step 0 leaves
    // every cell at 0x1E.
    for (int i = 0; i < 4000; i += 2)
      vga.text[i] = static_cast<uint8_t>(0xB0 + i % 48), vga.text[i + 1] = static_cast<uint8_t>(0x1E + i / 2 * attr_step);
  };
  const TextCase cases[] = {
      {"two colours", [&](vpc::Vga& vga) { fill(vga, 0); }, 0},
      {"all sixteen, blinking in the off phase", [&](vpc::Vga& vga) { fill(vga, 7); }, 16},
      {"two palette registers showing one colour", [&](vpc::Vga& vga) {
         fill(vga, 7);
         // Colour numbers 1 and 9 now look the same. The true-colour picture cannot tell them
         // apart, so the numbered path has to merge them or its palette would differ.
         vga.attribute_palette[9] = vga.attribute_palette[1];
       }, 0},
      {"a DAC entry changed and the cursor shown", [&](vpc::Vga& vga) {
         fill(vga, 3);
         vga.dac[vga.attribute_palette[4]] = {63, 0, 63};
       }, 0},
      {"40 columns with doubled dots", [&](vpc::Vga& vga) {
         fill(vga, 5);
         vga.seq[1] |= 0x08;
       }, 0},
      {"8-dot cells", [&](vpc::Vga& vga) {
         fill(vga, 5);
         vga.seq[1] |= 0x01;
       }, 0},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    vpc::Vga vga = text_vga();
    c.setup(vga);
    vpc::Image shown;
    vpc::render_display(vga, c.frame, shown);
    vpc::NumberedImage numbered;
    ASSERT_TRUE(vpc::render_text_numbers(vga, c.frame, numbered));
    const std::vector<uint8_t> file = host::encode_png(numbered);
    // A refused picture encodes to an empty vector, and two empty results would compare equal
    // below.
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file, host::encode_png(shown));
  }
  // What is not a text screen on show is left to the true-colour picture.
  vpc::NumberedImage numbered;
  EXPECT_FALSE(vpc::render_text_numbers(graphics_vga(12), 0, numbered));
  vpc::Vga off = text_vga();
  off.seq[1] |= 0x20;
  EXPECT_FALSE(vpc::render_text_numbers(off, 0, numbered));
}

TEST(Screenshot, APaletteUsingFewOfItsColoursIsRenumberedIntoFourBits) {
  // Twelve colour numbers spread over a 256-entry table, as a mode 13h frame might use them.
  host::IndexedImage image;
  image.width = 96;
  image.height = 4;
  for (int i = 0; i < 256; ++i) image.palette.push_back(static_cast<uint32_t>(i * 0x010101));
  // The numbers used are 0, 21, ... 231, most of them too large for 4 bits as they stand, so the
  // encoder has to renumber them and reorder the palette to match.
  for (int i = 0; i < image.width * image.height; ++i) image.pixels.push_back(static_cast<uint8_t>(i % 12 * 21));
  Decoded d;
  ASSERT_TRUE(decode(host::encode_png(image), d));
  EXPECT_EQ(d.depth, 4);
  EXPECT_EQ(d.colour_type, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(d.image.pixels.size(), image.pixels.size());
  // Each pixel is looked up in the original palette, because the numbers in the file may change
  // but the colours shown may not.
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    ASSERT_EQ(d.image.pixels[i], image.palette[image.pixels[i]]) << "pixel " << i;
}

TEST(Screenshot, MoreThan256ColoursStayTrueColour) {
  vpc::Image image;
  image.width = 64;
  image.height = 8;
  // The multiplier is odd, so keeping the low 24 bits never makes two products equal: 512 pixels
  // give 512 different colours, twice what a palette can hold.
  for (int i = 0; i < 512; ++i) image.pixels.push_back(static_cast<uint32_t>(i * 0x010203) & 0xFFFFFF);
  Decoded d;
  ASSERT_TRUE(decode(host::encode_png(image), d));
  EXPECT_EQ(d.depth, 8);
  EXPECT_EQ(d.colour_type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(d.image.pixels, image.pixels);
}

TEST(Screenshot, AnInconsistentPictureIsRefusedNotWritten) {
  host::IndexedImage bad;
  bad.width = 10;
  bad.height = 10;
  // A 10 x 10 picture needs 100 pixels and gets 50. They are all 0, a valid index into the
  // one-entry palette, so the size is the only mismatch.
  bad.pixels.resize(50);
  bad.palette = {0};
  EXPECT_TRUE(host::encode_png(bad).empty());
  std::string error;
  EXPECT_FALSE(host::write_png("never-written.png", bad, error));
  EXPECT_NE(error.find("never-written.png"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("never-written.png"));
}

}  // namespace
