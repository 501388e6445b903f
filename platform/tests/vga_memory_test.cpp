// Processor accesses to video memory, decoded as the card does, in each mode a program uses.
#include <gtest/gtest.h>

#include "platform/devices/vga.h"
#include "platform/machine.h"
#include "platform/render/render.h"
#include "platform/tests/vga_card.h"

namespace {

using vpc::testing::at;

struct Card : vpc::testing::VgaCard {
  using VgaCard::VgaCard;
  // Mode 13h unchained as the demos do it: planes by the map mask, the CRTC in byte mode.
  void unchain() {
    seq(0x04, 0x06);
    crtc(0x14, 0x00);
    crtc(0x17, 0xE3);
  }
};

TEST(VgaMemory, TheMemoryMapDecidesWhichAddressesReachTheCard) {
  struct Case {
    uint8_t mode;
    uint32_t address;
    bool mapped;
  } const cases[] = {
      {0x03, 0xB8000, true},  {0x03, 0xBFFFF, true}, {0x03, 0xB7FFF, false},
      {0x03, 0xA0000, false}, {0x13, 0xA0000, true}, {0x13, 0xAFFFF, true},
      {0x13, 0xB8000, false}, {0x12, 0xA9600, true}, {0x01, 0xB8800, true},
  };
  for (const Case& c : cases) {
    Card card(c.mode);
    card.vga.cpu_write(c.address, 0x5A);
    EXPECT_EQ(card.vga.cpu_read(c.address) == 0x5A, c.mapped) << std::hex << int(c.mode) << " " << c.address;
    if (!c.mapped) {
      EXPECT_EQ(card.vga.cpu_read(c.address), 0xFF);
    }
  }
}

TEST(VgaMemory, TextModeIsCharacterAttributePairsAndTheFontIsPlaneTwo) {
  Card card(0x03);
  card.vga.cpu_write(0xB8000 + 160, 'H');
  card.vga.cpu_write(0xB8000 + 161, 0x1E);
  EXPECT_EQ(card.vga.text[160], 'H');
  EXPECT_EQ(card.vga.text[161], 0x1E);
  // The sequence a program uses to load its own glyphs: plane 2 alone, sequential, at A000h.
  card.seq(0x02, 0x04);
  card.seq(0x04, 0x07);
  card.gc(0x04, 0x02);
  card.gc(0x05, 0x00);
  card.gc(0x06, 0x04);
  card.vga.cpu_write(0xA0000 + 'H' * 32 + 3, 0xFF);
  EXPECT_EQ(card.vga.cpu_read(0xA0000 + 'H' * 32 + 3), 0xFF);
  EXPECT_EQ(card.vga.plane2['H' * 32 + 3], 0xFF);
  EXPECT_EQ(card.vga.text[160], 'H') << "the characters stay as they were";
  EXPECT_EQ(card.vga.cpu_read(0xB8000), 0xFF) << "the text window is unmapped meanwhile";
}

TEST(VgaMemory, ChainedAndUnchained256ColoursShowTheSamePlanes) {
  Card card(0x13);
  card.vga.cpu_write(0xA0000 + 320 + 2, 7);
  EXPECT_EQ(card.vga.frame_buffer[322], 7);
  EXPECT_EQ(at(card.picture(), 2, 1), card.dac(7));
  card.unchain();
  card.seq(0x02, 0x0F);
  card.vga.cpu_write(0xA0000 + 5, 9);  // four pixels at once: x 20-23
  card.seq(0x02, 0x04);
  card.vga.cpu_write(0xA0000 + 6, 12);  // plane 2 only: x 26
  const vpc::Image image = card.picture();
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  for (int x = 20; x < 24; ++x) EXPECT_EQ(at(image, x, 0), card.dac(9)) << x;
  EXPECT_EQ(at(image, 24, 0), card.dac(0));
  EXPECT_EQ(at(image, 26, 0), card.dac(12));
  EXPECT_EQ(at(image, 2, 1), card.dac(7)) << "the chained picture is still there, four pixels an address";
  card.gc(0x04, 0x01);
  EXPECT_EQ(card.vga.cpu_read(0xA0000 + 5), 9);
  card.gc(0x04, 0x02);
  EXPECT_EQ(card.vga.cpu_read(0xA0000 + 6), 12);
  EXPECT_EQ(card.vga.cpu_read(0xA0000 + 7), 0);
}

TEST(VgaMemory, WriteModeOneCopiesAllFourPlanesThroughTheLatches) {
  Card card(0x13);
  card.unchain();
  card.seq(0x02, 0x0F);
  for (uint8_t p = 0; p < 4; ++p) {
    card.seq(0x02, static_cast<uint8_t>(1 << p));
    card.vga.cpu_write(0xA0000 + 10, static_cast<uint8_t>(40 + p));
  }
  card.seq(0x02, 0x0F);
  card.gc(0x05, 0x41);
  card.vga.cpu_read(0xA0000 + 10);
  card.vga.cpu_write(0xA0000 + 8000, 0x00);  // the value written does not matter
  const vpc::Image image = card.picture();
  for (int p = 0; p < 4; ++p) EXPECT_EQ(at(image, p, 100), card.dac(static_cast<uint8_t>(40 + p))) << p;
}

TEST(VgaMemory, SixteenColourWritesGoThroughTheGraphicsController) {
  Card card(0x12);
  const auto colours_of_first_byte = [&card] {
    const vpc::Image image = card.picture();
    std::vector<uint32_t> row;
    for (int x = 0; x < 8; ++x) row.push_back(image.pixels[static_cast<std::size_t>(x)]);
    return row;
  };
  const uint32_t black = card.dac(0), white = card.dac(0x3F), red = card.dac(0x04), yellow = card.dac(0x3E);
  ASSERT_EQ(card.picture().width, 640);
  ASSERT_EQ(card.picture().height, 480);
  card.vga.cpu_write(0xA0000, 0x81);  // write mode 0, all planes: colour 15 at x 0 and 7
  EXPECT_EQ(colours_of_first_byte(),
            (std::vector<uint32_t>{white, black, black, black, black, black, black, white}));
  // Set/reset red into one pixel under the bit mask; the latches keep the others.
  card.gc(0x00, 0x04);
  card.gc(0x01, 0x0F);
  card.gc(0x08, 0x40);
  card.vga.cpu_read(0xA0000);
  card.vga.cpu_write(0xA0000, 0x00);
  EXPECT_EQ(colours_of_first_byte(),
            (std::vector<uint32_t>{white, red, black, black, black, black, black, white}));
  // Write mode 2: the value is a colour; XOR with the latches turns white into black.
  card.gc(0x01, 0x00);
  card.gc(0x05, 0x02);
  card.gc(0x03, 0x18);
  card.gc(0x08, 0x81);
  card.vga.cpu_read(0xA0000);
  card.vga.cpu_write(0xA0000, 0x0F);
  EXPECT_EQ(colours_of_first_byte(),
            (std::vector<uint32_t>{black, red, black, black, black, black, black, black}));
  // Write mode 3 with a rotated value as the bit mask, colour from set/reset.
  card.gc(0x03, 0x01);  // rotate right by one, replace
  card.gc(0x05, 0x03);
  card.gc(0x08, 0xFF);
  card.gc(0x00, 0x0E);
  card.vga.cpu_read(0xA0000);
  card.vga.cpu_write(0xA0000, 0x02);  // rotated: 0x01, the last pixel
  EXPECT_EQ(colours_of_first_byte().back(), yellow);
  // Read mode 1: which pixels have colour 4.
  card.gc(0x05, 0x08);
  card.gc(0x02, 0x04);
  card.gc(0x07, 0x0F);
  EXPECT_EQ(card.vga.cpu_read(0xA0000), 0x40);
}

TEST(VgaMemory, DirectWindowsOnlyWhereAPlainStoreDoesWhatTheCardWould) {
  Card text(0x03);
  uint32_t bytes = 0;
  EXPECT_EQ(text.vga.direct_window(0xB8000 + 10, &bytes), &text.vga.text[10]);
  EXPECT_EQ(bytes, 0x8000u - 10);
  EXPECT_EQ(text.vga.direct_window(0xA0000, &bytes), nullptr);
  Card chained(0x13);
  EXPECT_EQ(chained.vga.direct_window(0xA0000, &bytes), chained.vga.frame_buffer.data());
  EXPECT_EQ(bytes, 0x10000u);
  const uint32_t before = chained.vga.memory_layout();
  chained.gc(0x08, 0x0F);
  EXPECT_NE(chained.vga.memory_layout(), before);
  EXPECT_EQ(chained.vga.direct_window(0xA0000, &bytes), nullptr) << "a bit mask needs the latches";
  chained.gc(0x08, 0xFF);
  chained.unchain();
  EXPECT_EQ(chained.vga.direct_window(0xA0000, &bytes), nullptr);
  // Unchained, the map mask a program sets for each pixel, or a register written again with
  // its value, leaves the mapping as it is.
  const uint32_t unchained = chained.vga.memory_layout();
  for (uint8_t mask : {0x01, 0x02, 0x04, 0x08, 0x0F}) chained.seq(0x02, mask);
  chained.seq(0x04, 0x06);
  EXPECT_EQ(chained.vga.memory_layout(), unchained);
  chained.seq(0x04, 0x0E);
  EXPECT_NE(chained.vga.memory_layout(), unchained) << "chained again";
  EXPECT_EQ(chained.vga.direct_window(0xA0000, &bytes), chained.vga.frame_buffer.data());
}

TEST(VgaRegisters, TheProtectBitLocksTheTimingButNotTheLineCompareBit) {
  Card card(0x03);
  ASSERT_TRUE(card.vga.crtc[0x11] & 0x80);
  card.crtc(0x06, 0x0D);
  card.crtc(0x07, 0x00);
  EXPECT_EQ(card.vga.crtc[0x06], 0xBF);
  EXPECT_EQ(card.vga.crtc[0x07], 0x0F) << "only bit 4 went through";
  card.crtc(0x11, 0x0E);
  card.crtc(0x06, 0x0D);
  EXPECT_EQ(card.vga.crtc[0x06], 0x0D);
}

}  // namespace
