// What the video BIOS programs into the card for each mode it offers, and its colour tables.
#include <algorithm>
#include <cstring>

#include "platform/devices/vga.h"

namespace vpc {

namespace {

// One row of kModes: the mode number is the key registers_for compares, and set_mode copies the
// rest straight into the card's register arrays, so the array lengths here must agree with the
// counts given to copy_n there.
struct ModeRegisters {
  uint8_t mode;
  uint8_t misc;
  uint8_t seq[5];
  uint8_t crtc[25];
  uint8_t gc[9];
  uint8_t palette[16];
  uint8_t attribute_mode, pel_panning;
};

// Picks 16 of the 64 colours that load_text_palette builds. Entry 6 is 0x14, bits 2 and 4, which
// comes out as red 42, green 21, blue 0: brown rather than dark yellow.
constexpr uint8_t kEgaPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// The register sets of the IBM VGA BIOS parameter table for the modes this card model has.
constexpr ModeRegisters kModes[] = {
    {0x01,
     0x67,
     {0x03, 0x08, 0x03, 0x00, 0x02},
     {0x2D, 0x27, 0x28, 0x90, 0x2B, 0xA0, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F},
     0x0C,
     0x08},
    {0x03,
     0x67,
     {0x03, 0x00, 0x03, 0x00, 0x02},
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F},
     0x0C,
     0x08},
    {0x12,
     0xE3,
     {0x03, 0x01, 0x0F, 0x00, 0x06},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F},
     0x01,
     0x00},
    {0x13,
     0x63,
     {0x03, 0x01, 0x0F, 0x00, 0x0E},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F},
     0x41,
     0x00},
};

// Modes 00h and 02h are 01h and 03h with the colour burst off, which a VGA does not have.
const ModeRegisters* registers_for(uint8_t mode) {
  // The row found for mode 00h carries the number 01h, so set_mode records the number asked for,
  // not the row's.
  const uint8_t m = mode == 0x00 ? 0x01 : mode == 0x02 ? 0x03 : mode;
  for (const ModeRegisters& r : kModes)
    if (r.mode == m) return &r;
  // A mode without a row, such as 04h, gives null, which has_mode and set_mode turn into false.
  return nullptr;
}

}  // namespace

void load_text_palette(std::array<Rgb6, 256>& dac) {
  dac.fill({0, 0, 0});
  // The 64 EGA colours: bits 0-2 blue, green, red at 2/3, bits 3-5 the same at 1/3.
  for (int i = 0; i < 64; ++i) {
    auto level = [i](int hi_bit, int lo_bit) {
      // The two weights add up to 63, the top of the six-bit range, when both bits are set.
      return static_cast<uint8_t>(((i >> hi_bit) & 1) * 42 + ((i >> lo_bit) & 1) * 21);
    };
    dac[i] = {level(2, 5), level(1, 4), level(0, 3)};
  }
}

void load_vga_palette(std::array<Rgb6, 256>& dac) {
  std::array<Rgb6, 256> ega{};
  load_text_palette(ega);
  for (int i = 0; i < 16; ++i) dac[i] = ega[kEgaPalette[i]];
  constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) dac[16 + i] = {greys[i], greys[i], greys[i]};
  // Nine rings of 24 hues: three intensities times three saturations.
  constexpr uint8_t rings[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                   {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                   {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // The 16 colours and 16 greys fill entries 0-31, the rings fill 32-247 (9 times 24), and the
  // last loop blackens the 8 left.
  int n = 32;
  for (const auto& v : rings) {
    const uint8_t lo = v[0], hi = v[4];
    const uint8_t up[5] = {v[0], v[1], v[2], v[3], v[4]};
    // The six runs give 5+4+4+4+4+3 = 24 hues. Each later run starts one step in, because its
    // corner colour was stored by the run before, and the last stops at k=1, since k=0 would
    // repeat the blue the ring began with.
    for (int k = 0; k < 5; ++k) dac[n++] = {up[k], lo, hi};   // blue to magenta
    for (int k = 3; k >= 0; --k) dac[n++] = {hi, lo, up[k]};  // magenta to red
    for (int k = 1; k < 5; ++k) dac[n++] = {hi, up[k], lo};   // red to yellow
    for (int k = 3; k >= 0; --k) dac[n++] = {up[k], hi, lo};  // yellow to green
    for (int k = 1; k < 5; ++k) dac[n++] = {lo, hi, up[k]};   // green to cyan
    for (int k = 3; k >= 1; --k) dac[n++] = {lo, up[k], hi};  // cyan back toward blue
  }
  for (; n < 256; ++n) dac[n] = {0, 0, 0};
}

bool Vga::has_mode(uint8_t mode) { return registers_for(mode & 0x7F) != nullptr; }

// An unknown mode returns false before any register is touched, so the previous mode stays in
// force.
bool Vga::set_mode(uint8_t new_mode, const uint8_t* font8x16) {
  const ModeRegisters* r = registers_for(new_mode & 0x7F);
  if (!r) return false;
  // Bit 7 of the mode number asks for memory to be kept: 93h sets mode 13h and leaves the frame
  // buffer as it was.
  const bool keep_memory = (new_mode & 0x80) != 0;
  mode = new_mode & 0x7F;
  misc_output = r->misc;
  seq.fill(0);
  std::copy_n(r->seq, 5, seq.begin());
  std::copy_n(r->crtc, 25, crtc.begin());
  std::copy_n(r->gc, 9, gc.begin());
  std::copy_n(r->palette, 16, attribute_palette.begin());
  attribute_mode = r->attribute_mode;
  pel_panning = r->pel_panning;
  overscan = 0;
  plane_enable = 0x0F;
  colour_select = 0;
  palette_source = true;
  attr_flip = false;
  latch.fill(0);
  dac_mask = 0xFF;
  // Mode 13h has an identity attribute palette, so DAC entries 0-15 must hold the colours
  // themselves. The other rows use palette values such as 14h and 38h, which index the 64-colour
  // set.
  if (r->mode == 0x13)
    load_vga_palette(dac);
  else
    load_text_palette(dac);
  if (!keep_memory) {
    if (graphics()) {
      frame_buffer.fill(0);
    } else {
      // A cleared text screen is spaces with attribute 07h, light grey on black, so the cells are
      // filled in character and attribute pairs.
      for (std::size_t i = 0; i < text.size(); i += 2) {
        text[i] = ' ';
        text[i + 1] = 0x07;
      }
    }
  }
  // The font is loaded even when memory is kept. Glyphs of 16 bytes go into slots of 32, so
  // character 65 moves from font offset 1040 to plane offset 2080; the fill leaves the unused half
  // of a slot zero.
  if (!graphics() && font8x16) {
    plane2.fill(0);
    for (int ch = 0; ch < 256; ++ch) std::memcpy(&plane2[ch * 32], font8x16 + ch * 16, 16);
  }
  dac_write_index = dac_write_phase = dac_read_index = dac_read_phase = 0;
  dac_reading = false;
  // Comes after the registers are loaded, because the layout signature is computed from them.
  layout_changed();
  return true;
}

}  // namespace vpc
