// The card's SVGA side as its VESA BIOS leaves it: the window and the linear frame buffer onto
// the same memory, a picture that runs past the end of memory, and the state saved and put back.
#include <gtest/gtest.h>

#include "platform/bios/guest.h"
#include "platform/bios/vbe.h"
#include "platform/machine.h"
#include "platform/render/render.h"

namespace {

using vpc::cpu::Registers;

struct Card {
  vpc::Machine m{vpc::MachineConfig{}};
  Registers vbe(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
    Registers r;
    r.set_ax(ax);
    r.set_bx(bx);
    r.set_cx(cx);
    r.set_dx(dx);
    r.es = es;
    vpc::bios::vbe_service(m, r);
    return r;
  }
  uint32_t pixel(int x, int y) {
    vpc::Image image;
    vpc::render_display(m.vga(), 0, image);
    return image.pixels[static_cast<std::size_t>(y * image.width + x)];
  }
};

TEST(Svga, WindowAndLinearFrameBufferReachTheSameMemory) {
  Card c;
  ASSERT_EQ(c.vbe(0x4F02, 0x4101).ax(), 0x004F);
  ASSERT_EQ(c.vbe(0x4F05, 0, 0, 3).ax(), 0x004F);  // window A at 192 KB
  c.m.vga().cpu_write(0xA0010, 0x2A);
  EXPECT_EQ(c.m.vga().cpu_read(0xA0010), 0x2A);
  const vpc::Vga::Mapping lfb = c.m.vga().linear_frame_buffer();
  EXPECT_EQ(lfb.address, 0xE0000000u);
  EXPECT_EQ(lfb.host[3 * 0x10000 + 0x10], 0x2A);
  uint32_t bytes = 0;
  EXPECT_EQ(c.m.vga().direct_window(0xA0010, &bytes), lfb.host + 3 * 0x10000 + 0x10);
  EXPECT_EQ(bytes, 0x10000u - 0x10);
  EXPECT_EQ(c.m.vga().cpu_read(0xB0000), 0xFF) << "nothing past the 64 KB window";
  // The processor's byte is pixel 3 x 65536 + 16 of the picture: line 307, x 144.
  EXPECT_EQ(c.pixel(144, 307), vpc::dac_colour(c.m.vga(), 0x2A));
  EXPECT_EQ(c.pixel(143, 307), vpc::dac_colour(c.m.vga(), 0));
}

TEST(Svga, APictureRunningPastTheEndOfMemoryGoesOnFromItsStart) {
  Card c;
  ASSERT_EQ(c.vbe(0x4F02, 0x4107).ax(), 0x004F);  // 1280 x 1024 x 256
  // From line 1600 on, 49152 bytes are left: 38 lines and 512 pixels of the 39th.
  ASSERT_EQ(c.vbe(0x4F07, 0, 0, 1600).ax(), 0x004F);
  uint8_t* memory = c.m.vga().linear_frame_buffer().host;
  memory[vpc::Svga::kMemoryBytes - 1] = 7;
  memory[0] = 9;
  EXPECT_EQ(c.pixel(511, 38), vpc::dac_colour(c.m.vga(), 7)) << "the last byte of memory";
  EXPECT_EQ(c.pixel(512, 38), vpc::dac_colour(c.m.vga(), 9)) << "then the first";
  EXPECT_EQ(c.vbe(0x4F07, 0, 0, 1639).ax(), 0x014F) << "a start past the end of memory";
}

TEST(Svga, StateSavedAndPutBackAfterAnotherMode) {
  Card c;
  ASSERT_EQ(c.vbe(0x4F02, 0x0103).ax(), 0x004F);
  c.vbe(0x4F05, 0, 0, 5);
  c.vbe(0x4F07, 0, 0, 12);
  c.m.vga().dac[200] = {1, 2, 3};
  const Registers size = c.vbe(0x4F04, 0, 0x0F, 0x00);
  ASSERT_EQ(size.ax(), 0x004F);
  ASSERT_GT(size.bx(), 0);
  ASSERT_LE(size.bx() * 64u, 0x1000u);
  ASSERT_EQ(c.vbe(0x4F04, 0x0000, 0x0F, 0x01, 0x3000).ax(), 0x004F);
  vpc::bios::set_mode(c.m, 3);
  ASSERT_FALSE(c.m.vga().svga.active());
  ASSERT_EQ(c.vbe(0x4F04, 0x0000, 0x0F, 0x02, 0x3000).ax(), 0x004F);
  const vpc::Vga& vga = c.m.vga();
  ASSERT_TRUE(vga.svga.active());
  EXPECT_EQ(vga.svga.mode->number, 0x103);
  EXPECT_EQ(vga.svga.window, 5u);
  EXPECT_EQ(vga.svga.start_y, 12u);
  EXPECT_EQ(vga.dac[200].b, 3);
  EXPECT_EQ(c.vbe(0x4F03).bx(), 0x0103);
  // Bytes this BIOS did not write are not put back.
  c.m.memory()[0x4000] = 0x12;
  EXPECT_EQ(c.vbe(0x4F04, 0x0000, 0x0F, 0x02, 0x0400).ax(), 0x014F);
}

TEST(Svga, TheBiosDrawsPixelsAndTextIn256Colours) {
  Card c;
  ASSERT_EQ(c.vbe(0x4F02, 0x0101).ax(), 0x004F);
  const auto video = [&](uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Registers r;
    r.set_ax(ax);
    r.set_bx(bx);
    r.set_cx(cx);
    r.set_dx(dx);
    vpc::bios::video_service(c.m, r);
    return r;
  };
  video(0x0C05, 0, 639, 479);
  EXPECT_EQ(video(0x0D00, 0, 639, 479).al(), 5);
  EXPECT_EQ(c.pixel(639, 479), vpc::dac_colour(c.m.vga(), 5));
  video(0x0200, 0, 0, 0x1D00);  // the last of 30 rows
  video(0x0E42, 0x000F);        // 'B' in colour 15
  video(0x0E0A, 0x000F);        // a line feed there scrolls the screen up a row
  const uint8_t* b = vpc::rom_font_8x16() + 'B' * 16;
  for (int line = 0; line < 16; ++line)
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(c.pixel(k, 28 * 16 + line), vpc::dac_colour(c.m.vga(), (b[line] & (0x80 >> k)) ? 15 : 0))
          << k << "," << line;
  EXPECT_EQ(c.pixel(639, 479), vpc::dac_colour(c.m.vga(), 0)) << "the bottom row blank after the scroll";
  EXPECT_EQ(c.pixel(639, 463), vpc::dac_colour(c.m.vga(), 5)) << "the pixel a row up";
}

}  // namespace
