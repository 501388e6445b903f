// What the monitor shows of the display registers demos program: mode X at 320x240, display
// start and pel panning, the line compare split, 40-column text.
#include <gtest/gtest.h>

#include "platform/devices/vga.h"
#include "platform/machine.h"
#include "platform/render/render.h"
#include "platform/tests/vga_card.h"

namespace {

using vpc::testing::at;

// Programs a VGA card through its ports, renders what the monitor would show and compares single
// pixels with DAC colours. The constructor sets a BIOS mode, the helpers then rewrite registers
// and fill memory, and picture() turns that state into an image. The fill counts on chaining being
// off already, so mode_x() or a sequencer write has to come first. Its colours repeat after 251
// addresses; as 80 and 251 share no factor, all 240 rows of a 320-pixel picture start with a
// different colour, and a wrong row shows up.
struct Card : vpc::testing::VgaCard {
  using VgaCard::VgaCard;
  void start(unsigned address) {
    crtc(0x0C, static_cast<uint8_t>(address >> 8));
    crtc(0x0D, static_cast<uint8_t>(address));
  }
  // The published 320x240 tweak of mode 13h.
  void mode_x() {
    vga.write_port(0x3C2, 0xE3);
    seq(0x04, 0x06);
    // Registers 0 to 7 ignore most writes while bit 7 of register 0x11 is set, so this must
    // precede the table. The table's own 0x11 entry, 0xAC, sets the lock again.
    crtc(0x11, 0x2C);  // unlock the timing registers
    const uint8_t timing[][2] = {{0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x41}, {0x10, 0xEA}, {0x11, 0xAC},
                                 {0x12, 0xDF}, {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3}};
    for (const auto& t : timing) crtc(t[0], t[1]);
  }
  // Each unchained address gets its own colour in every plane: address a shows colour a mod 251.
  void fill_unchained(unsigned addresses) {
    seq(0x02, 0x0F);
    for (unsigned a = 0; a < addresses; ++a) vga.cpu_write(0xA0000 + a, static_cast<uint8_t>(a % 251));
  }
};

TEST(VgaDisplay, ModeXAt320x240ShowsFourPixelsAnAddress) {
  Card card(0x13);
  card.mode_x();
  card.fill_unchained(80 * 240);
  const vpc::Image image = card.picture();
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 240);
  // x 3 and 4 straddle an address boundary. The last point reads address 239 * 80 + 50 = 19170,
  // colour 94.
  for (const auto& [x, y] : {std::pair{0, 0}, {3, 0}, {4, 0}, {319, 0}, {0, 1}, {200, 239}})
    EXPECT_EQ(at(image, x, y), card.dac((y * 80 + x / 4) % 251)) << x << "," << y;
}

TEST(VgaDisplay, UnchainedScanOutFollowsTheCrtcAddressingMode) {
  struct Case {
    uint8_t underline, mode_control;
    // Bit 6 of the mode control picks step 1 over 2, but bit 6 of the underline register forces 4
    // whatever the other says. At x 316, group 79, the steps give colours 79, 158 and 316 % 251 =
    // 65.
    unsigned step;  // plane offsets per four-pixel group
  } const cases[] = {{0x00, 0xE3, 1}, {0x00, 0xA3, 2}, {0x40, 0xA3, 4}, {0x40, 0xE3, 4}};
  for (const Case& c : cases) {
    Card card(0x13);
    card.seq(0x04, 0x06);
    card.fill_unchained(0x10000);
    card.crtc(0x14, c.underline);
    card.crtc(0x17, c.mode_control);
    const vpc::Image image = card.picture();
    for (int x : {0, 4, 9, 316})
      EXPECT_EQ(at(image, x, 0), card.dac((x / 4 * c.step) % 251)) << x << " step " << c.step;
  }
}

TEST(VgaDisplay, EachModeHasItsOwnPictureSizeAndColours) {
  struct Case {
    uint8_t mode;
    int width, height;
    unsigned colour;  // what attribute 14 (or DAC entry 14 in 256 colours) shows
    uint32_t rgb;
  } const cases[] = {
      {0x01, 720, 400, 14, 0xFFFF55}, {0x03, 720, 400, 14, 0xFFFF55}, {0x0D, 320, 200, 14, 0xFFFF55},
      {0x0E, 640, 200, 6, 0xAA5500},  {0x10, 640, 350, 14, 0xFFFF55}, {0x11, 640, 480, 14, 0xFFFFFF},
      {0x12, 640, 480, 14, 0xFFFF55}, {0x13, 320, 200, 14, 0xFFFF55},
  };
  for (const Case& c : cases) {
    Card card(c.mode);
    const vpc::Image image = card.picture();
    EXPECT_EQ(image.width, c.width) << std::hex << int(c.mode);
    EXPECT_EQ(image.height, c.height) << std::hex << int(c.mode);
    // 256-colour pixels index the DAC directly; in the other modes the attribute palette comes
    // between.
    const unsigned entry = c.mode == 0x13 ? c.colour : vpc::attribute_colour(card.vga, c.colour);
    EXPECT_EQ(card.dac(entry), c.rgb) << std::hex << int(c.mode);
  }
}

TEST(VgaDisplay, DisplayStartAndPelPanningMoveThePicture) {
  struct Case {
    unsigned start;
    uint8_t pan;
    // A start address is worth four pixels and two pan units are worth one, so start 2 with pan 4
    // gives 8 + 2 = 10.
    int shift;  // pixels the picture moves left
  } const cases[] = {{0, 0, 0}, {1, 0, 4}, {80, 0, 320}, {0, 2, 1}, {0, 6, 3}, {2, 4, 10}};
  for (const Case& c : cases) {
    Card card(0x13);
    card.mode_x();
    card.fill_unchained(80 * 250);
    card.start(c.start);
    card.attribute(0x13, c.pan);
    const vpc::Image image = card.picture();
    for (int x : {0, 1, 100}) {
      const int pixel = x + c.shift;  // linear position in the four-pixel groups
      EXPECT_EQ(at(image, x, 5), card.dac((5 * 80 + pixel / 4) % 251)) << c.start << " pan " << int(c.pan);
    }
  }
}

TEST(VgaDisplay, LineCompareSplitsTheScreenAndCanKeepItsPartStill) {
  for (bool still : {false, true}) {
    Card card(0x13);
    card.mode_x();
    card.fill_unchained(80 * 480);
    card.start(80 * 100);
    card.attribute(0x13, 2);
    if (still) card.attribute(0x10, 0x61);
    // Split after scan line 299, which is pixel row 149 of the double-scanned 240.
    card.crtc(0x18, 299 & 0xFF);
    card.crtc(0x07, static_cast<uint8_t>((card.vga.crtc[0x07] & ~0x10) | 0x10));
    // mode_x() left this bit set; the split would then be at 299 + 512 = 811, below the picture.
    card.crtc(0x09, static_cast<uint8_t>(card.vga.crtc[0x09] & ~0x40));
    const vpc::Image image = card.picture();
    EXPECT_EQ(at(image, 0, 149), card.dac(((100 + 149) * 80) % 251 + 0)) << "above: the panned start";
    // Panned by one pixel, x 3 shows the fourth pixel along, the first of the next address. x 0
    // stays within its address and can't reveal the pan.
    EXPECT_EQ(at(image, 3, 149), card.dac(((100 + 149) * 80 + 1) % 251));
    EXPECT_EQ(at(image, 0, 150), card.dac(0)) << "below: address 0";
    EXPECT_EQ(at(image, 3, 150), card.dac(still ? 0 : 1)) << "panning reset: " << still;
    EXPECT_EQ(at(image, 0, 151), card.dac(80 % 251));
  }
}

TEST(VgaDisplay, FortyColumnTextHasDoubleWidthCells) {
  Card card(0x01);
  card.vga.text[0] = 0xDB;  // a full block
  card.vga.text[1] = 0x0E;
  card.vga.text[2] = 0xDB;
  card.vga.text[3] = 0x01;
  card.vga.crtc[0x0A] = 0x20;
  const vpc::Image image = card.picture();
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 400);
  const uint32_t yellow = card.dac(0x3E), blue = card.dac(0x01);
  EXPECT_EQ(at(image, 0, 8), yellow);
  // Dot 8 of the cell covers x 16 and 17. Character 0xDB is in the line-drawing range, whose ninth
  // dot repeats the eighth instead of showing background.
  EXPECT_EQ(at(image, 17, 8), yellow) << "the ninth dot of a block, doubled";
  EXPECT_EQ(at(image, 18, 8), blue);
  EXPECT_EQ(at(image, 35, 8), blue);
  EXPECT_EQ(at(image, 36, 8), card.dac(0));
}

TEST(VgaDisplay, AnOpenPaletteBlanksTheScreen) {
  Card card(0x13);
  card.vga.frame_buffer[0] = 15;
  ASSERT_EQ(at(card.picture(), 0, 0), card.dac(15));
  card.vga.write_port(0x3C0, 0x00);  // index without bit 5: the palette is open to the processor
  EXPECT_EQ(at(card.picture(), 0, 0), 0u);
  // Port 0x3C0 takes index and data in turn, so this is the data for index 0. Without it the 0x20
  // below would be taken as data and the screen would stay blank.
  card.vga.write_port(0x3C0, 0x00);
  card.vga.write_port(0x3C0, 0x20);
  EXPECT_EQ(at(card.picture(), 0, 0), card.dac(15));
}

}  // namespace
