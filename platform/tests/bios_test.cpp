// The BIOS as guest programs call it: registers in, registers out, and what the services leave
// in text memory, the DAC, the pixels and the keyboard buffer.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bios/guest.h"
#include "platform/devices/vga.h"
#include "platform/machine.h"
#include "platform/render/render.h"

namespace {

using vpc::cpu::Registers;
using vpc::cpu::ServiceResult;

// Red, green, blue in that order, so that a whole DAC entry is compared with a literal in one
// expectation.
std::array<int, 3> rgb(const vpc::Rgb6& c) { return {c.r, c.g, c.b}; }

// A machine with the default configuration whose BIOS services are called directly as C++
// functions. State carries over from one call to the next, so the order of calls within a test
// matters.
struct Pc {
  vpc::Machine m{vpc::MachineConfig{}};

  // Loads the registers, runs one service and returns the registers as it left them. It expects
  // the service to finish at once; a call that should report a wait has to go to the service
  // itself.
  Registers call(ServiceResult (*service)(vpc::Board&, Registers&), uint16_t ax, uint16_t bx = 0,
                 uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0, uint16_t bp = 0) {
    Registers r;
    r.set_ax(ax);
    r.set_bx(bx);
    r.set_cx(cx);
    r.set_dx(dx);
    r.es = es;
    Registers::set16(r.ebp, bp);
    EXPECT_EQ(service(m, r), ServiceResult::done) << std::hex << ax;
    return r;
  }
  Registers video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0,
                  uint16_t bp = 0) {
    return call(vpc::bios::video_service, ax, bx, cx, dx, es, bp);
  }
  // Text cell of the B800h window: character and attribute.
  std::pair<uint8_t, uint8_t> cell(unsigned page, unsigned row, unsigned column) const {
    // The page size is in bytes but rows and columns count cells of two bytes, hence the doubling
    // of the second part only. Page 1, row 2, column 3 in mode 03h: 4096 + (2 * 80 + 3) * 2 =
    // 4422.
    const unsigned at =
        page * m.bda_word(pc::bda::kPageSize) + (row * m.bda_word(pc::bda::kColumns) + column) * 2;
    return {m.vga().text[at], m.vga().text[at + 1]};
  }
  // Takes a linear address, segment * 16 + offset: 1000h:0000h is 0x10000.
  uint8_t* guest(uint32_t linear) { return m.memory() + linear; }
};

// One row of the table below: the mode to set, the calls to make in it, then the one cell and the
// cursor position expected afterwards.
struct TextCase {
  const char* what;
  uint8_t mode;
  std::vector<std::array<uint16_t, 4>> calls;  // AX, BX, CX, DX in order
  unsigned page, row, column;
  uint8_t ch, attr;
  int cursor_row, cursor_column;  // on `page` afterwards
};

TEST(BiosVideo, TextServicesWriteTheCellsAndMoveTheCursor) {
  // Cursor positions go in as DX, row in DH and column in DL: 004Fh is row 0, column 79, so the X
  // written there pushes the cursor to row 1, column 0. In the scrolling case the cursor starts on
  // row 24, which 80 blanks colour 4Eh; the line feed after the E moves that row up to 23 and
  // leaves the cursor on row 24, column 1.
  const TextCase cases[] = {
      {"teletype keeps the attribute", 0x03, {{0x0E41, 0, 0, 0}}, 0, 0, 0, 'A', 0x07, 0, 1},
      {"09h repeats without moving", 0x03, {{0x0941, 0x001E, 3, 0}}, 0, 0, 2, 'A', 0x1E, 0, 0},
      {"0Ah keeps the attributes",
       0x03,
       {{0x0941, 0x001E, 2, 0}, {0x0A42, 0x0070, 1, 0}},
       0,
       0,
       0,
       'B',
       0x1E,
       0,
       0},
      {"teletype wraps at 80", 0x03, {{0x0200, 0, 0, 0x004F}, {0x0E58, 0, 0, 0}}, 0, 0, 79, 'X', 0x07, 1, 0},
      {"teletype wraps at 40",
       0x01,
       {{0x0200, 0, 0, 0x0027}, {0x0E58, 0, 0, 0}, {0x0E59, 0, 0, 0}},
       0,
       1,
       0,
       'Y',
       0x07,
       1,
       1},
      {"CR LF and backspace",
       0x03,
       {{0x0E41, 0, 0, 0}, {0x0E0D, 0, 0, 0}, {0x0E0A, 0, 0, 0}, {0x0E08, 0, 0, 0}, {0x0E42, 0, 0, 0}},
       0,
       1,
       0,
       'B',
       0x07,
       1,
       1},
      {"pages of mode 03h",
       0x03,
       {{0x0200, 0x0100, 0, 0x0203}, {0x0943, 0x0117, 1, 0}},
       1,
       2,
       3,
       'C',
       0x17,
       2,
       3},
      {"pages of mode 01h",
       0x01,
       {{0x0200, 0x0700, 0, 0x1827}, {0x0944, 0x0771, 1, 0}},
       7,
       24,
       39,
       'D',
       0x71,
       24,
       39},
      {"the bottom line scrolls in the attribute under the cursor",
       0x03,
       {{0x0200, 0, 0, 0x1800}, {0x0920, 0x004E, 80, 0}, {0x0E45, 0, 0, 0}, {0x0E0A, 0, 0, 0}},
       0,
       23,
       0,
       'E',
       0x4E,
       24,
       1},
      {"write string with attributes, cursor moved",
       0x03,
       {{0x1303, 0, 2, 0x0102}},
       0,
       1,
       3,
       'G',
       0x2F,
       1,
       4},
  };
  for (const TextCase& c : cases) {
    // A new machine for each case, so no text, cursor or mode is left from the one before.
    Pc pc;
    pc.video(c.mode);
    // The string for AX=1303h: "F" in 1Eh, "G" in 2Fh at 1000h:0000h.
    const uint8_t text[] = {'F', 0x1E, 'G', 0x2F};
    std::copy(std::begin(text), std::end(text), pc.guest(0x10000));
    // ES:BP goes along with every call but matters to AX=1303h. There CX=2 counts characters, not
    // bytes: from row 1, column 2 the F lands in column 2, the G in column 3, and the cursor ends
    // in column 4.
    for (const auto& call : c.calls) pc.video(call[0], call[1], call[2], call[3], 0x1000, 0);
    EXPECT_EQ(pc.cell(c.page, c.row, c.column), (std::pair<uint8_t, uint8_t>{c.ch, c.attr})) << c.what;
    // AH=03h takes the page in BH and returns that page's own cursor in DH and DL, even where the
    // page is not the one shown.
    const Registers at = pc.video(0x0300, static_cast<uint16_t>(c.page << 8));
    EXPECT_EQ(at.dh(), c.cursor_row) << c.what;
    EXPECT_EQ(at.dl(), c.cursor_column) << c.what;
  }
}

TEST(BiosVideo, ScrollingMovesTheWindowOnly) {
  Pc pc;
  pc.video(0x0003);
  // Each row is filled with its own letter, 'a' for row 0 to 'y' for row 24, so a letter found
  // later tells which row it came from.
  for (unsigned row = 0; row < 25; ++row) {
    pc.video(0x0200, 0, 0, static_cast<uint16_t>(row << 8));
    pc.video(static_cast<uint16_t>(0x0900 | ('a' + row)), 0x0007, 80);
  }
  pc.video(0x0602, 0x1F00, 0x0205, 0x0A10);  // up 2 lines, rows 2-10, columns 5-16, in 1Fh
  // Two lines up, row 2 shows what was on row 4 ('a' + 4 is 'e') and row 8 what was on row 10
  // ('k'); rows 9 and 10 have nothing below them in the window and turn blank.
  EXPECT_EQ(pc.cell(0, 2, 5).first, 'e');
  EXPECT_EQ(pc.cell(0, 8, 16).first, 'k');
  EXPECT_EQ(pc.cell(0, 9, 5), (std::pair<uint8_t, uint8_t>{' ', 0x1F}));
  EXPECT_EQ(pc.cell(0, 10, 16), (std::pair<uint8_t, uint8_t>{' ', 0x1F}));
  EXPECT_EQ(pc.cell(0, 2, 4).first, 'c') << "left of the window";
  EXPECT_EQ(pc.cell(0, 2, 17).first, 'c') << "right of the window";
  pc.video(0x0701, 0x2000, 0x0000, 0x184F);  // down 1, the whole screen
  EXPECT_EQ(pc.cell(0, 0, 0), (std::pair<uint8_t, uint8_t>{' ', 0x20}));
  // Row 23's letter, moved down by one. Column 79 lies outside the first window, so that scroll
  // has not disturbed it.
  EXPECT_EQ(pc.cell(0, 24, 79).first, 'x');
  pc.video(0x0600, 0x0700, 0x0000, 0x184F);  // AL=0 clears
  EXPECT_EQ(pc.cell(0, 12, 40), (std::pair<uint8_t, uint8_t>{' ', 0x07}));
}

TEST(BiosVideo, ModeSetPagesAndTheAdaptersIdentity) {
  Pc pc;
  pc.video(0x0013);
  Registers r = pc.video(0x0F00);
  // AH is the number of columns, 28h or 40, and AL the mode.
  EXPECT_EQ(r.ax(), 0x2813);
  EXPECT_EQ(r.bh(), 0);
  pc.video(0x0077);  // no such mode: nothing changes
  EXPECT_EQ(pc.video(0x0F00).al(), 0x13);
  pc.video(0x0081);  // 40 columns, memory kept
  r = pc.video(0x0F00);
  // The bit that asked for the memory to be kept is reported back with the mode: 81h, not 01h.
  EXPECT_EQ(r.ax(), 0x2881);
  pc.video(0x0003);
  pc.video(0x0200, 0x0200, 0, 0x0504);
  pc.video(0x0502);
  // The display start counts cells, not bytes, so two pages of 4096 bytes begin at 4096. The
  // cursor set for page 2 beforehand, row 5, column 4, is then at 4096 + 404 = 4500.
  EXPECT_EQ(pc.m.vga().display_start(), 2u * 4096 / 2);
  EXPECT_EQ(pc.m.vga().cursor_location(), 2u * 2048 + 5 * 80 + 4);
  EXPECT_EQ(pc.video(0x0F00).bh(), 2);

  // AL coming back as 1Ah is how a program learns that the function exists; BL=08h stands for a
  // VGA with a colour display.
  r = pc.video(0x1A00);
  EXPECT_EQ(r.al(), 0x1A);
  EXPECT_EQ(r.bx(), 0x0008);
  r = pc.video(0x1200, 0x0010);
  EXPECT_EQ(r.bx(), 0x0003);
  // Filled by hand because the service writes its table to ES:DI and Pc::call has no parameter for
  // DI. 2000h:0010h is linear 0x20010.
  Registers state;
  state.set_ax(0x1B00);
  state.es = 0x2000;
  state.set_di(0x0010);
  vpc::bios::video_service(pc.m, state);
  EXPECT_EQ(state.al(), 0x1B);
  const uint8_t* info = pc.guest(0x20010);
  EXPECT_EQ(info[0x04], 0x03) << "mode";
  EXPECT_EQ(info[0x05], 80) << "columns";
  EXPECT_EQ(info[0x1D], 2) << "active page";
  EXPECT_EQ(info[0x22], 25) << "rows";
  EXPECT_EQ(info[0x27], 16) << "colours";
  EXPECT_EQ(info[0x2A], 2) << "400 lines";
  // The table opens with a far pointer, offset first and then segment, to a second table of what
  // the adapter can do; its third byte has a bit for each of the modes 10h to 17h.
  const uint32_t table = (static_cast<uint32_t>(info[2] | info[3] << 8) << 4) + (info[0] | info[1] << 8);
  EXPECT_EQ(*pc.guest(table + 2), 0x0F) << "modes 10h-13h";
}

TEST(BiosVideo, PaletteFunctionsReachTheAttributeControllerAndTheDac) {
  Pc pc;
  pc.video(0x0013);
  const vpc::Vga& vga = pc.m.vga();
  // Red travels in DH, green in CH and blue in CL, which is why the expected triple reads 3Fh,
  // 2Ah, 15h.
  pc.video(0x1010, 0x0021, 0x2A15, 0x3F00);
  EXPECT_EQ(rgb(vga.dac[0x21]), (std::array<int, 3>{0x3F, 0x2A, 0x15}));
  Registers r = pc.video(0x1015, 0x0021);
  EXPECT_EQ(r.dh(), 0x3F);
  EXPECT_EQ(r.ch(), 0x2A);
  EXPECT_EQ(r.cl(), 0x15);

  // A block of three from guest memory at 2000h:0010h into 254, 255 and (wrapping) 0.
  const uint8_t block[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::copy(std::begin(block), std::end(block), pc.guest(0x20010));
  pc.video(0x1012, 254, 3, 0x0010, 0x2000);
  EXPECT_EQ(rgb(vga.dac[254]), (std::array<int, 3>{1, 2, 3}));
  EXPECT_EQ(rgb(vga.dac[0]), (std::array<int, 3>{7, 8, 9}));
  // Reading the same three registers wraps past 255 in the same way, so the nine bytes come back
  // in their original order.
  pc.video(0x1017, 254, 3, 0x0100, 0x2000);
  EXPECT_EQ(std::vector<uint8_t>(pc.guest(0x20100), pc.guest(0x20109)),
            std::vector<uint8_t>(block, block + 9));

  pc.video(0x1000, 0x2D05);
  EXPECT_EQ(vga.attribute_palette[5], 0x2D);
  EXPECT_EQ(pc.video(0x1007, 0x0005).bh(), 0x2D);
  pc.video(0x1001, 0x0900);
  EXPECT_EQ(pc.video(0x1008).bh(), 0x09);
  // Stores 17 bytes at ES:DX, the sixteen palette registers and then the overscan: register 5 is
  // at offset 5 and the border colour at offset 16.
  pc.video(0x1009, 0, 0, 0x0200, 0x2000);
  EXPECT_EQ(*pc.guest(0x20205), 0x2D);
  EXPECT_EQ(*pc.guest(0x20210), 0x09);
  // Values 10h to 20h, so register 15 should receive 1Fh and the overscan, the seventeenth byte,
  // 20h.
  for (int i = 0; i < 17; ++i) *pc.guest(0x20300 + i) = static_cast<uint8_t>(i + 0x10);
  pc.video(0x1002, 0, 0, 0x0300, 0x2000);
  EXPECT_EQ(vga.attribute_palette[15], 0x1F);
  EXPECT_EQ(vga.overscan, 0x20);

  pc.video(0x1013, 0x0100);  // 16 pages of 16
  // BL=1 selects a page where BL=0 above chose the layout; both are read back together, page 9 in
  // BH and layout 1 in BL.
  pc.video(0x1013, 0x0901);
  r = pc.video(0x101A);
  EXPECT_EQ(r.bx(), 0x0901);
  // With pages of 16 the palette register supplies only the low four bits of the DAC index and the
  // page the high four, 9 * 16 = 90h.
  EXPECT_EQ(vpc::attribute_colour(vga, 3), (vga.attribute_palette[3] & 0x0F) | 0x90);
  pc.video(0x1018, 0x000F);
  EXPECT_EQ(pc.video(0x1019).bl(), 0x0F);
  pc.video(0x1003, 0x0000);
  EXPECT_EQ(vga.attribute_mode & 0x08, 0) << "intensity instead of blink";

  pc.video(0x1010, 0x0040, 0x0000, 0x3F00);  // pure red
  pc.video(0x101B, 0x0040, 1);
  // The sum to grey weighs red at 30 percent: 0.30 * 63 = 18.9, rounded to 19 and stored in all
  // three components.
  EXPECT_EQ(rgb(vga.dac[0x40]), (std::array<int, 3>{19, 19, 19}));
}

TEST(BiosVideo, CharacterSetsAreInTheVideoRomAndCanBeLoaded) {
  Pc pc;
  pc.video(0x0003);
  // BH picks the character set. ES:BP returns its address, CX the bytes per character on screen,
  // and DL the last row's number rather than the count of rows.
  Registers r = pc.video(0x1130, 0x0600);
  EXPECT_EQ(r.es, 0xC000);
  EXPECT_EQ(r.cx(), 16);
  EXPECT_EQ(r.dl(), 24);
  const uint32_t a = (static_cast<uint32_t>(r.es) << 4) + r.bp() + 'A' * 16;
  EXPECT_TRUE(std::equal(pc.guest(a), pc.guest(a + 16), vpc::rom_font_8x16() + 'A' * 16));
  r = pc.video(0x1130, 0x0400);  // the 8x8 upper half, where INT 1Fh points
  const uint32_t upper = (static_cast<uint32_t>(r.es) << 4) + r.bp();
  EXPECT_TRUE(std::equal(pc.guest(upper), pc.guest(upper + 128 * 8), vpc::rom_font_8x8() + 128 * 8));
  // BH=0 asks for the INT 1Fh pointer itself, which has to agree with the upper half found through
  // BH=4.
  r = pc.video(0x1130, 0x0000);
  EXPECT_EQ((static_cast<uint32_t>(r.es) << 4) + r.bp(), upper);

  // A user character: 'A' as a full block of 16 lines, from 3000h:0000h.
  std::fill(pc.guest(0x30000), pc.guest(0x30010), 0xFF);
  pc.video(0x1100, 0x1000, 1, 'A', 0x3000, 0);
  // Each character has a slot of 32 bytes in plane 2 whatever its height. A 16-line shape fills
  // bytes 0 to 15, so byte 16 must stay as it was.
  EXPECT_EQ(pc.m.vga().plane2['A' * 32 + 15], 0xFF);
  EXPECT_EQ(pc.m.vga().plane2['A' * 32 + 16], 0x00);

  // A second set of 512 characters: block 1 holds 'B' as a full block, shown where attribute
  // bit 3 is set once map A is block 1.
  pc.video(0x1100, 0x1001, 1, 'B', 0x3000, 0);
  // Map A is used where attribute bit 3 is set and map B where it is clear; the value 04h gives
  // block 1 to A and leaves block 0 for B.
  pc.video(0x1103, 0x0004);
  pc.video(0x0200, 0, 0, 0x0000);
  // The same letter twice, in 0Fh and in 07h: only bit 3 of the attribute decides which block its
  // shape is taken from.
  pc.video(0x0942, 0x000F, 1);
  pc.video(0x0200, 0, 0, 0x0001);
  pc.video(0x0942, 0x0007, 1);
  {
    vpc::Image image;
    vpc::render_display(pc.m.vga(), 0, image);
    const auto dot = [&](int x, int y) {
      return image.pixels[static_cast<std::size_t>(y * image.width + x)];
    };
    const uint32_t white = vpc::dac_rgb(pc.m.vga().dac[vpc::attribute_colour(pc.m.vga(), 15)]);
    EXPECT_EQ(dot(0, 0), white) << "block 1: the full block";
    // Cells in this mode are nine dots wide, so the second character starts at x = 9. Two equal
    // neighbours there show that the full block was not used for it.
    EXPECT_EQ(dot(9 + 0, 0), dot(9 + 1, 0)) << "block 0: the ROM's B, blank on its first line";
    pc.video(0x1103, 0x0000);
  }

  // The 8x8 set with the screen fitted to it: 80 x 50.
  pc.video(0x1112, 0x0000);
  // The mode's 400 lines divided by 8 give 50 rows, so the last row is 49 and the cursor can be
  // set to 3100h, row 31h.
  EXPECT_EQ(pc.m.vga().cell_height(), 8u);
  EXPECT_EQ(pc.video(0x1130, 0x0300).cx(), 8);
  EXPECT_EQ(pc.video(0x1130, 0x0300).dl(), 49);
  pc.video(0x0200, 0, 0, 0x3100);
  pc.video(0x0E5A);
  EXPECT_EQ(pc.cell(0, 49, 0).first, 'Z');
  vpc::Image image;
  vpc::render_display(pc.m.vga(), 0, image);
  EXPECT_EQ(image.height, 400);
}

TEST(BiosVideo, GraphicsModesDrawCharactersAndPixels) {
  for (uint8_t mode : {0x13, 0x12, 0x0D, 0x0E, 0x10, 0x11}) {
    Pc pc;
    pc.video(mode);
    // Character height follows from the lines of the mode: 350 lines use the 8x14 set, 480 lines
    // the 8x16 set and 200 lines the 8x8 set.
    const int cell = mode == 0x10 ? 14 : mode == 0x12 || mode == 0x11 ? 16 : 8;
    const uint8_t* font = cell == 8    ? vpc::rom_font_8x8()
                          : cell == 14 ? vpc::rom_font_8x14()
                                       : vpc::rom_font_8x16();
    pc.video(0x0200, 0, 0, 0x0203);
    // Two copies from row 2, column 3. Checking the second shows that the repeat count works in
    // graphics modes too; it starts at x = 3 * 8 + 8 = 32.
    pc.video(0x0941, 0x000C, 2);
    vpc::Image image;
    vpc::render_display(pc.m.vga(), 0, image);
    // In mode 13h a pixel's value is the DAC index itself; in the other modes it goes through the
    // attribute palette first.
    const uint32_t red =
        vpc::dac_rgb(pc.m.vga().dac[mode == 0x13 ? 12 : vpc::attribute_colour(pc.m.vga(), 12)]);
    for (int line = 0; line < cell; ++line)
      for (int k = 0; k < 8; ++k) {
        const bool dot = font['A' * cell + line] & (0x80 >> k);
        const int x = 3 * 8 + k + 8, y = 2 * cell + line;  // the second of the two
        EXPECT_EQ(image.pixels[static_cast<std::size_t>(y * image.width + x)] == red, dot)
            << int(mode) << " " << x << "," << y;
      }
    // Function 09h left the cursor on the first A, so this reads that cell. No character codes are
    // stored in these modes; the service has to match the pixels against the font.
    EXPECT_EQ(pc.video(0x0800).al(), 'A') << "read back from the pixels";
    pc.video(0x0C0A, 0, 100, 50);
    EXPECT_EQ(pc.video(0x0D00, 0, 100, 50).al(), 0x0A);
    // Bit 7 of the colour asks for XOR with the pixel already there: 0Ah XOR 0Fh = 05h.
    pc.video(0x0C8F, 0, 100, 50);  // XOR in 16 colours; 8Fh itself in 256
    EXPECT_EQ(pc.video(0x0D00, 0, 100, 50).al(), mode == 0x13 ? 0x8F : 0x05);
    pc.video(0x0200, 0, 0, 0x0000);
    pc.video(0x0E48, 0x000E);  // teletype in colour 14
    EXPECT_EQ(pc.video(0x0300).dl(), 1);
    // The teletype call moved the cursor on, and function 08h reads the cell under the cursor, so
    // it goes back to the H first.
    pc.video(0x0200, 0, 0, 0x0000);
    EXPECT_EQ(pc.video(0x0800).al(), 'H');
  }
}

TEST(BiosVideo, GraphicsWindowsScrollByCharacterRows) {
  for (uint8_t mode : {0x13, 0x12}) {
    Pc pc;
    pc.video(mode);
    const int cell = mode == 0x13 ? 8 : 16, rows = mode == 0x13 ? 25 : 30, width = mode == 0x13 ? 320 : 640;
    // Colours run from 1 to 15 and are never 0, so a cleared row can be told from a drawn one. To
    // save calls only every seventh pixel is set; the x positions checked below (0, 14, 84, 91)
    // are therefore multiples of 7.
    for (int y = 0; y < rows * cell; ++y)  // each pixel row's colour: its character row
      for (int x = 0; x < width; x += 7)
        pc.video(static_cast<uint16_t>(0x0C00 | ((y / cell) % 15 + 1)), 0, x, y);
    pc.video(0x0602, 0x0900, 0x0001, static_cast<uint16_t>((rows - 1) << 8 | 10));  // up 2, columns 1-10
    // x = 14 is in column 1, the window's first; row 2 was drawn in colour 3.
    EXPECT_EQ(pc.video(0x0D00, 0, 14, 0).al(), 3) << int(mode) << ": row 2 moved to row 0";
    EXPECT_EQ(pc.video(0x0D00, 0, 0, 0).al(), 1) << int(mode) << ": column 0 is outside the window";
    // x = 84 is in column 10, the window's last, and x = 91 in column 11, just beyond it. The
    // bottom row there keeps its own colour, 10 in mode 13h and 15 in mode 12h, neither of which
    // is the fill colour 9.
    EXPECT_EQ(pc.video(0x0D00, 0, 84, (rows - 1) * cell).al(), 9) << int(mode) << ": the new rows in BH";
    EXPECT_EQ(pc.video(0x0D00, 0, 91, (rows - 1) * cell).al(), ((rows - 1) % 15) + 1)
        << "right of the window";
    pc.video(0x0701, 0x0000, 0x0000, static_cast<uint16_t>((rows - 1) << 8 | (width / 8 - 1)));  // down 1
    EXPECT_EQ(pc.video(0x0D00, 0, 0, 0).al(), 0) << int(mode) << ": the top row cleared";
    EXPECT_EQ(pc.video(0x0D00, 0, 0, cell).al(), 1) << int(mode) << ": row 0 moved to row 1";
  }
}

TEST(BiosKeyboard, KeysAreReadOrWaitedFor) {
  Pc pc;
  Registers r;
  r.set_ax(0x0000);
  // Called directly because Pc::call would fail on anything but a finished service. With an empty
  // buffer function 00h has to wait, while 01h below returns at once with the zero flag set.
  EXPECT_EQ(vpc::bios::keyboard_service(pc.m, r), ServiceResult::wait) << "no key yet";
  r = pc.call(vpc::bios::keyboard_service, 0x0100);
  EXPECT_TRUE(r.zero());
  pc.m.keyboard().type_key({'a', 0x1E});
  pc.m.keyboard().type_key({0xE0, 0x48});  // the grey up arrow
  r = pc.call(vpc::bios::keyboard_service, 0x0100);
  EXPECT_FALSE(r.zero());
  EXPECT_EQ(r.ax(), 0x1E61);
  // The peek before it left the key in the buffer; this read removes it, so the next call sees the
  // arrow key.
  EXPECT_EQ(pc.call(vpc::bios::keyboard_service, 0x0000).ax(), 0x1E61);
  // The enhanced functions 10h and 11h show the E0h that marks a grey key, and the old ones turn
  // it into 0. Peeking does not alter the stored key, so the read through 10h still returns 48E0h.
  EXPECT_EQ(pc.call(vpc::bios::keyboard_service, 0x1100).ax(), 0x48E0);
  EXPECT_EQ(pc.call(vpc::bios::keyboard_service, 0x0100).ax(), 0x4800);
  EXPECT_EQ(pc.call(vpc::bios::keyboard_service, 0x1000).ax(), 0x48E0);
  EXPECT_TRUE(pc.m.key_buffer().empty());
  EXPECT_EQ(pc.call(vpc::bios::keyboard_service, 0x0500, 0, 0x3920).al(), 0);
  EXPECT_EQ(pc.m.key_buffer().peek()->word(), 0x3920);
  // One key is already stored and fourteen more go in, making fifteen, which is all the buffer
  // takes; the sixteenth is refused with AL=1.
  for (int i = 1; i < 15; ++i) EXPECT_EQ(pc.call(vpc::bios::keyboard_service, 0x0500, 0, 0x1E61).al(), 0);
  EXPECT_EQ(pc.call(vpc::bios::keyboard_service, 0x0500, 0, 0x1E61).al(), 1) << "the buffer is full";
  pc.m.bda()[pc::bda::kKeyboardFlags] = pc::bda::kNumLock;
  EXPECT_EQ(pc.call(vpc::bios::keyboard_service, 0x0200).al(), 0x20);
}

TEST(BiosSystem, ClockEquipmentMemoryAndWhatIsNotThere) {
  Pc pc;
  // CX:DX is 1 * 65536 + 8 = 65544 ticks, and at about 18.2 ticks a second that is 3600 seconds.
  pc.call(vpc::bios::clock_service, 0x0100, 0, 0x0001, 0x0008);  // 65544 ticks: one hour
  // Function 00h returns this flag in AL and clears it, so the second read gives 0.
  pc.m.bda()[pc::bda::kMidnight] = 1;
  Registers r = pc.call(vpc::bios::clock_service, 0x0000);
  EXPECT_EQ(r.cx(), 0x0001);
  EXPECT_EQ(r.dx(), 0x0008);
  EXPECT_EQ(r.al(), 1) << "passed midnight";
  EXPECT_EQ(pc.call(vpc::bios::clock_service, 0x0000).al(), 0) << "reported once";
  r = pc.call(vpc::bios::clock_service, 0x0200);
  // Time and date come back in BCD: CH=01h is one o'clock and CL=00h the minutes; for the date,
  // CH=19h is the century.
  EXPECT_EQ(r.cx(), 0x0100);
  EXPECT_EQ(r.dh(), 0x00);
  EXPECT_FALSE(r.carry());
  r = pc.call(vpc::bios::clock_service, 0x0400);
  EXPECT_EQ(r.ch(), 0x19);
  EXPECT_FALSE(r.carry());

  // A function that is not there answers with AH=86h and carry set and leaves AL alone, so 2405h
  // becomes 8605h. Memory sizes are in kilobytes: 3C00h is 15360, or 15 MB.
  struct Case {
    vpc::cpu::ServiceResult (*service)(vpc::Board&, Registers&);
    uint16_t ax_in, ax_out;
    bool carry;
  } const cases[] = {
      {vpc::bios::memory_service, 0x0000, 640, false},
      {vpc::bios::system_service, 0x8800, 0x3C00, false},  // 15 MB above the first
      {vpc::bios::system_service, 0xC000, 0x0000, false},  // the configuration table
      {vpc::bios::system_service, 0x2401, 0x0001, false},  // the A20 gate opened
      {vpc::bios::system_service, 0x2405, 0x8605, true},   // no such A20 function
      {vpc::bios::system_service, 0xC200, 0x8600, true},   // no pointing device
      {vpc::bios::mouse_service, 0x0000, 0x0000, false},   // no mouse driver
      {vpc::bios::mouse_service, 0x0003, 0x0003, false},
  };
  for (const Case& c : cases) {
    r = pc.call(c.service, c.ax_in);
    EXPECT_EQ(r.ax(), c.ax_out) << std::hex << c.ax_in;
    EXPECT_EQ(r.carry(), c.carry) << std::hex << c.ax_in;
  }
  r = pc.call(vpc::bios::equipment_service, 0);
  EXPECT_EQ(r.ax() & 0x30, 0x20) << "80 x 25 colour";
  pc.m.set_bda_word(pc::bda::kEquipment, 0);
  EXPECT_EQ(pc.call(vpc::bios::equipment_service, 0).ax(), vpc::bios::kEquipment);
  const vpc::Nanos before = pc.m.now();
  // CX:DX is in microseconds, and 2710h is 10000. The service itself has to move the machine's
  // clock on, since no guest program runs here.
  pc.call(vpc::bios::system_service, 0x8600, 0, 0x0000, 0x2710);  // wait 10 ms
  EXPECT_GE(pc.m.now() - before, 10 * vpc::kMillisecond);
}

}  // namespace

namespace {

// Text a program writes through DOS reaches the screen in the mode's own columns and, in the
// graphics modes, as characters drawn in pixels.
TEST(BiosConsole, DosOutputFollowsTheModesColumns) {
  Pc pc;
  pc.video(0x0001);
  // Forty of the x's fill row 0 and the last one goes to row 1. The escape sequence counts from 1,
  // so 1;40 is row 0, column 39, where the E replaces an x.
  for (char c : std::string(41, 'x') + "\x1b[1;40HE") pc.m.console().write(static_cast<uint8_t>(c));
  EXPECT_EQ(pc.cell(0, 0, 39).first, 'E') << "the cursor's column is clamped to 40";
  EXPECT_EQ(pc.cell(0, 1, 0).first, 'x') << "character 41 wraps to the second row";
  EXPECT_EQ(pc.cell(0, 1, 1).first, ' ');

  pc.video(0x0013);
  pc.m.console().write('W');
  // Puts the cursor back on the W, because function 08h reads the cell at the cursor.
  pc.video(0x0200, 0, 0, 0);
  EXPECT_EQ(pc.video(0x0800).al(), 'W') << "drawn in the pixels of mode 13h";
}

}  // namespace
