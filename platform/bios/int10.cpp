// INT 10h as guest programs call it: the video BIOS's functions over the routines the built-in
// programs use, the palette and DAC functions, character sets and the adapter's identity.
#include <algorithm>
#include <functional>

#include "platform/bios/guest.h"
#include "platform/bios/cga.h"
#include "platform/bios/guest_memory.h"
#include "platform/bios/vbe.h"
#include "platform/bios/video.h"
#include "platform/board.h"
#include "platform/devices/vga.h"
#include "platform/rom_fonts.h"

namespace vpc::bios {

namespace {

using cpu::Registers;
using cpu::ServiceResult;

// The attribute controller's registers by index, as AX=1000h/1007h name them.
uint8_t* attribute_register(Vga& vga, uint8_t index) {
  // Indexes 0 to 15 are the palette entries, 10h to 14h the control registers. A larger index
  // gives a null pointer, which callers must test before reading or writing through it.
  if (index < 16) return &vga.attribute_palette[index];
  switch (index) {
    case 0x10: return &vga.attribute_mode;
    case 0x11: return &vga.overscan;
    case 0x12: return &vga.plane_enable;
    case 0x13: return &vga.pel_panning;
    case 0x14: return &vga.colour_select;
    default: return nullptr;
  }
}

// AL picks the subfunction. Registers and tables are changed directly in the Vga object, and an
// unknown AL leaves both it and the guest's registers alone.
void palette(Board& m, Registers& r) {
  Vga& vga = m.vga();
  GuestMemory memory(m);
  const uint16_t es = r.es, dx = r.dx();
  switch (r.al()) {
    case 0x00:
      // Palette entries hold six bits, the control registers take the whole byte: BH=FFh stores
      // 3Fh for BL=01h but FFh for BL=11h. An index with no register is ignored.
      if (uint8_t* reg = attribute_register(vga, r.bl())) *reg = r.bh() & (r.bl() < 16 ? 0x3F : 0xFF);
      break;
    case 0x01: vga.overscan = r.bh(); break;
    case 0x02:
      // The guest's table is 17 bytes, 16 palette entries and then the overscan colour. The casts
      // to 16 bits make a table near the end of the segment wrap to its start.
      for (int i = 0; i < 16; ++i)
        vga.attribute_palette[i] = memory.read(es, static_cast<uint16_t>(dx + i)) & 0x3F;
      vga.overscan = memory.read(es, static_cast<uint16_t>(dx + 16));
      break;
    case 0x03:
      vga.attribute_mode =
          static_cast<uint8_t>(r.bl() ? vga.attribute_mode | 0x08 : vga.attribute_mode & ~0x08);
      break;
    case 0x07:
      // For an index with no register, BH keeps what the guest passed.
      if (const uint8_t* reg = attribute_register(vga, r.bl())) r.set_bh(*reg);
      break;
    case 0x08: r.set_bh(vga.overscan); break;
    case 0x09:
      // Same 17-byte layout as 02h reads, so a table saved here can be handed back there
      // unchanged.
      for (int i = 0; i < 16; ++i) memory.write(es, static_cast<uint16_t>(dx + i), vga.attribute_palette[i]);
      memory.write(es, static_cast<uint16_t>(dx + 16), vga.overscan);
      break;
    case 0x10:
      vga.dac[r.bl()] = {static_cast<uint8_t>(r.dh() & 0x3F), static_cast<uint8_t>(r.ch() & 0x3F),
                         static_cast<uint8_t>(r.cl() & 0x3F)};
      break;
    case 0x12:
      // BX is the first entry and CX the count. The index wraps at 256, so BX=FEh with CX=4 loads
      // entries FEh, FFh, 00h and 01h; a count of zero loads none.
      for (unsigned i = 0; i < r.cx(); ++i) {
        const uint16_t at = static_cast<uint16_t>(dx + i * 3);
        vga.dac[(r.bx() + i) & 0xFF] = {
            static_cast<uint8_t>(memory.read(es, at) & 0x3F),
            static_cast<uint8_t>(memory.read(es, static_cast<uint16_t>(at + 1)) & 0x3F),
            static_cast<uint8_t>(memory.read(es, static_cast<uint16_t>(at + 2)) & 0x3F)};
      }
      break;
    case 0x13:
      // The page number's place in colour select depends on the mode bit at the time of the call:
      // BH=2 is stored as 08h with four pages, as 02h with sixteen. The mode therefore has to be
      // set before the page.
      if (r.bl() == 0)  // paging mode: 4 pages of 64 colours, or 16 of 16
        vga.attribute_mode =
            static_cast<uint8_t>(r.bh() & 1 ? vga.attribute_mode | 0x80 : vga.attribute_mode & ~0x80);
      else if (r.bl() == 1)
        vga.colour_select =
            (vga.attribute_mode & 0x80) ? r.bh() & 0x0F : static_cast<uint8_t>((r.bh() & 3) << 2);
      break;
    case 0x15: {
      const Rgb6 c = vga.dac[r.bl()];
      r.set_dh(c.r);
      r.set_ch(c.g);
      r.set_cl(c.b);
      break;
    }
    case 0x17:
      for (unsigned i = 0; i < r.cx(); ++i) {
        const Rgb6 c = vga.dac[(r.bx() + i) & 0xFF];
        const uint16_t at = static_cast<uint16_t>(dx + i * 3);
        memory.write(es, at, c.r);
        memory.write(es, static_cast<uint16_t>(at + 1), c.g);
        memory.write(es, static_cast<uint16_t>(at + 2), c.b);
      }
      break;
    case 0x18: vga.dac_mask = r.bl(); break;
    case 0x19: r.set_bl(vga.dac_mask); break;
    case 0x1A:
      // The inverse of 13h: a colour select of 08h reads back as page 2 with four pages and as
      // page 8 with sixteen.
      r.set_bl((vga.attribute_mode & 0x80) ? 1 : 0);
      r.set_bh((vga.attribute_mode & 0x80) ? vga.colour_select & 0x0F : (vga.colour_select >> 2) & 3);
      break;
    case 0x1B:  // grey-scale summing: 30 % red, 59 % green, 11 % blue
      for (unsigned i = 0; i < r.cx(); ++i) {
        Rgb6& c = vga.dac[(r.bx() + i) & 0xFF];
        // The weights add up to 100, so a six-bit input stays six bits, and the 50 rounds to
        // nearest: full green (0, 63, 0) gives 3767 / 100 = 37, white stays 63.
        const uint8_t grey = static_cast<uint8_t>((c.r * 30 + c.g * 59 + c.b * 11 + 50) / 100);
        c = {grey, grey, grey};
      }
      break;
    default: break;
  }
}

// A text character set of `height` lines a character into block `block` of plane 2, as
// AX=1100h and the ROM set loads do; `recalculate` (the 11x1h forms) fits the screen to it.
void load_font(Board& m, uint8_t block, uint8_t height, unsigned first, unsigned count,
               const std::function<uint8_t(unsigned)>& byte, bool recalculate) {
  // A set takes 256 * 32 bytes, 8 KB. Blocks 0 to 3 start 16 KB apart and blocks 4 to 7 fill the
  // gaps between them, so no two overlap.
  static constexpr unsigned kBlockBase[8] = {0x0000, 0x4000, 0x8000, 0xC000, 0x2000, 0x6000, 0xA000, 0xE000};
  Vga& vga = m.vga();
  // A glyph's slot is 32 bytes, which bounds the height. Refusing zero here also protects the
  // division and the `height - 1` further down.
  if (vga.graphics() || height == 0 || height > 32) return;
  const unsigned base = kBlockBase[block & 7];
  // Characters past 255 are dropped rather than wrapped: first 250 with a count of 10 loads 250 to
  // 255.
  for (unsigned i = 0; i < count && first + i < 256; ++i) {
    uint8_t* glyph = &vga.plane2[base + (first + i) * 32];
    for (unsigned line = 0; line < 32; ++line) glyph[line] = line < height ? byte(i * height + line) : 0;
  }
  if (!recalculate) return;
  const unsigned scan_lines = vga.display_lines();
  // Rows are whole cells: 400 lines at height 14 give 28 rows with 8 lines left over. At least one
  // row is kept, so the subtractions below cannot go under zero.
  const unsigned text_rows = std::max(1u, scan_lines / height);
  // The low five bits hold the cell height less one; the upper three belong to other settings and
  // are kept.
  vga.crtc[0x09] = static_cast<uint8_t>((vga.crtc[0x09] & 0xE0) | (height - 1));
  const unsigned end = text_rows * height - 1;  // the last scan line shown
  vga.crtc[0x12] = static_cast<uint8_t>(end);
  // The line number has ten bits: the low eight go to register 12h, bit 8 to bit 1 and bit 9 to
  // bit 6 of register 07h. For 28 rows of 14 it is 391 (187h), so 87h is stored in 12h, bit 1 is
  // set and bit 6 cleared.
  vga.crtc[0x07] =
      static_cast<uint8_t>((vga.crtc[0x07] & ~0x42) | ((end >> 8) & 1) << 1 | ((end >> 9) & 1) << 6);
  m.bda()[pc::bda::kCharHeight] = height;
  m.bda()[pc::bda::kRows] = static_cast<uint8_t>(text_rows - 1);
  // The page size is rounded up to a multiple of 256: 28 rows of 80 columns need 4480 bytes and
  // give 4608.
  m.set_bda_word(pc::bda::kPageSize, static_cast<uint16_t>(((text_rows * columns(m) * 2 + 0xFF) & ~0xFFu)));
  // The cursor keeps its underline near the bottom of the new cell.
  vga.crtc[0x0A] = static_cast<uint8_t>((vga.crtc[0x0A] & 0x20) | (height > 2 ? height - 2 : 0));
  vga.crtc[0x0B] = static_cast<uint8_t>(height > 1 ? height - 1 : 0);
}

void character_generator(Board& m, Registers& r) {
  GuestMemory memory(m);
  const uint8_t al = r.al();
  const bool recalculate = (al & 0xF0) == 0x10;
  const uint16_t es = r.es, bp = r.bp();
  // The inner lambda holds the pointer by value, because the parameter `font` is gone once the
  // outer one returns.
  auto rom = [](const uint8_t* font) { return [font](unsigned i) { return font[i]; }; };
  switch (al) {
    case 0x00:
    case 0x10:
      // The guest's glyphs at ES:BP are read through GuestMemory while load_font runs, so the
      // captures by reference stay valid.
      load_font(
          m, r.bl(), r.bh(), r.dx(), r.cx(),
          [&](unsigned i) { return memory.read(es, static_cast<uint16_t>(bp + i)); }, recalculate);
      break;
    case 0x01:
    case 0x11: load_font(m, r.bl(), 14, 0, 256, rom(rom_font_8x14()), recalculate); break;
    case 0x02:
    case 0x12: load_font(m, r.bl(), 8, 0, 256, rom(rom_font_8x8()), recalculate); break;
    case 0x04:
    case 0x14: load_font(m, r.bl(), 16, 0, 256, rom(rom_font_8x16()), recalculate); break;
    // Picks the blocks that the two character maps use; state_information takes the same register
    // apart into map A and map B.
    case 0x03: m.vga().seq[3] = r.bl(); break;
    case 0x20: memory.set_vector(0x1F, es, bp); break;
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24: {
      // A graphics character set for INT 43h, and the rows it gives (BL: 0 from DL, 1 14 rows,
      // 2 25, 3 43).
      static constexpr uint8_t kRows[4] = {0, 14, 25, 43};
      uint8_t height = al == 0x21 ? r.cl() : al == 0x22 ? 14 : al == 0x23 ? 8 : 16;
      uint16_t segment = es, offset = bp;
      // With 21h the set is the guest's own at ES:BP; the other three point the vector at a font
      // in the video ROM, where the guest can read it.
      if (al != 0x21) {
        segment = kVideoRomSegment;
        offset = al == 0x22 ? kRomFont8x14 : al == 0x23 ? kRomFont8x8 : kRomFont8x16;
      }
      memory.set_vector(0x43, segment, offset);
      if (height == 0) height = 8;
      m.bda()[pc::bda::kCharHeight] = height;
      // A BL above 3 counts as 25 rows. A row count of zero leaves the stored value alone, since
      // the field holds rows less one and would become FFh.
      const unsigned text_rows = r.bl() == 0 ? r.dl() : r.bl() < 4 ? kRows[r.bl()] : 25;
      if (text_rows) m.bda()[pc::bda::kRows] = static_cast<uint8_t>(text_rows - 1);
      break;
    }
    case 0x30: {
      uint8_t* g = m.memory();
      // The bytes 55h AAh mark a ROM already in place. Without them it is built first, so the
      // addresses returned below lead to real font data.
      if (g[0xC0000] != 0x55 || g[0xC0001] != 0xAA) build_video_rom(g);
      uint16_t segment = kVideoRomSegment, offset = 0;
      switch (r.bh()) {
        // BH 0 and 1 return the vectors as they stand, including ones the guest has set itself;
        // the other values return fixed places in the ROM.
        case 0:
          segment = memory.vector_segment(0x1F);
          offset = memory.vector_offset(0x1F);
          break;
        case 1:
          segment = memory.vector_segment(0x43);
          offset = memory.vector_offset(0x43);
          break;
        case 2: offset = kRomFont8x14; break;
        case 3: offset = kRomFont8x8; break;
        case 4: offset = kRomFont8x8Upper; break;
        case 6: offset = kRomFont8x16; break;
        default: offset = kRomNoAlternates; break;  // 5, 7: no 9-dot replacements
      }
      r.es = segment;
      Registers::set16(r.ebp, offset);
      // CX and DL describe the character cell and rows in use now, not the font asked about in BH.
      r.set_cx(m.bda()[pc::bda::kCharHeight]);
      r.set_dl(m.bda()[pc::bda::kRows]);
      break;
    }
    default: break;
  }
}

void alternate_select(Board& m, Registers& r) {
  switch (r.bl()) {
    case 0x10:  // the EGA/VGA's configuration: colour, 256 KB, feature bits 0, switches 9
      r.set_bh(0x00);
      r.set_bl(0x03);
      r.set_ch(0x00);
      r.set_cl(0x09);
      break;
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x34: r.set_al(0x12); break;
    case 0x36:  // screen refresh off (AL=1) or on (AL=0)
      // Bit 5 of this register blanks the screen. AL has to be tested before the next line
      // overwrites it with the reply.
      m.vga().seq[1] = static_cast<uint8_t>(r.al() & 1 ? m.vga().seq[1] | 0x20 : m.vga().seq[1] & ~0x20);
      r.set_al(0x12);
      break;
    default: break;
  }
}

// Bit 0 of AL leaves the cursor after the text, bit 1 says that each character is followed by its
// attribute. The text is written at the cursor, which is why the cursor is moved to DH, DL first
// and put back at the end if bit 0 is clear.
void write_string(Board& m, Registers& r) {
  GuestMemory memory(m);
  const uint8_t page = r.bh(), flags = r.al();
  const bool attributes = flags & 2;
  const int saved_row = cursor_row(m, page), saved_column = cursor_column(m, page);
  set_cursor_position(m, page, r.dh(), r.dl());
  uint16_t at = r.bp();
  // CX counts characters, not bytes: with attributes in the string, CX=5 reads 10 bytes. Control
  // characters bring an attribute byte too, so it is read before they are told apart.
  for (unsigned i = 0; i < r.cx(); ++i) {
    const uint8_t ch = memory.read(r.es, at++);
    uint8_t attribute = r.bl();
    if (attributes) attribute = memory.read(r.es, at++);
    // Bell, backspace, line feed and carriage return act through the teletype alone and are not
    // put on the screen as glyphs.
    if (ch == 7 || ch == 8 || ch == 10 || ch == 13) {
      teletype(m, page, ch, attribute);
      continue;
    }
    // In text modes this call puts the attribute in the cell before the teletype handles the same
    // character; in graphics modes the teletype gets the colour itself.
    if (!graphics_mode(m)) write_characters(m, page, ch, attribute, false, 1);
    teletype(m, page, ch, attribute);  // moves on, wrapping and scrolling as the teletype does
  }
  if (!(flags & 1)) set_cursor_position(m, page, saved_row, saved_column);
}

// AH=1Bh: the state of the video system, 64 bytes at ES:DI.
void state_information(Board& m, Registers& r) {
  GuestMemory memory(m);
  uint8_t* g = m.memory();
  // The block starts with a far pointer into the video ROM, so the ROM must exist before the guest
  // follows it.
  if (g[0xC0000] != 0x55 || g[0xC0001] != 0xAA) build_video_rom(g);
  const uint8_t* bda = m.bda();
  const Vga& vga = m.vga();
  // Starts as zeros, so fields not filled in below read as 0. It is built here in full and copied
  // out last.
  uint8_t state[64] = {};
  auto word = [&](int at, uint16_t v) {
    state[at] = static_cast<uint8_t>(v);
    state[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  word(0x00, kRomFunctionality);
  word(0x02, kVideoRomSegment);
  state[0x04] = bda[pc::bda::kVideoMode];
  word(0x05, m.bda_word(pc::bda::kColumns));
  word(0x07, m.bda_word(pc::bda::kPageSize));
  word(0x09, m.bda_word(pc::bda::kPageStart));
  // Cursor positions of eight pages, two bytes each, column first.
  for (int i = 0; i < 16; ++i) state[0x0B + i] = bda[pc::bda::kCursorColumn + i];
  state[0x1B] = bda[pc::bda::kCursorEnd];
  state[0x1C] = bda[pc::bda::kCursorStart];
  state[0x1D] = bda[pc::bda::kActivePage];
  word(0x1E, m.bda_word(pc::bda::kCrtcBase));
  state[0x20] = bda[pc::bda::kModeControl];
  state[0x21] = bda[pc::bda::kPaletteSelect];
  state[0x22] = static_cast<uint8_t>(rows(m));
  word(0x23, bda[pc::bda::kCharHeight]);
  state[0x25] = 0x08;  // the display combination: VGA with a colour monitor, no second one
  const uint8_t mode = bda[pc::bda::kVideoMode];
  word(0x27, vga.graphics() ? (vga.colour_256() ? 256 : mode == 0x11 ? 2 : 16) : 16);
  // The page size is a divisor below, so a stored zero is raised to 1.
  const uint16_t page = std::max<uint16_t>(1, m.bda_word(pc::bda::kPageSize));
  // Graphics modes count pages in 64 KB: a page size of 2000h gives 8, one of A000h gives 1. The
  // result is held between 1 and 8.
  state[0x29] = static_cast<uint8_t>(
      std::clamp((vga.graphics() ? 0x10000u : static_cast<unsigned>(vga.text.size())) / page, 1u, 8u));
  const unsigned lines = vga.display_lines();
  state[0x2A] = lines <= 200 ? 0 : lines <= 350 ? 1 : lines <= 400 ? 2 : 3;
  // Each map number is three bits with its top bit stored apart: bit 4 for map B, bit 5 for map A.
  // A register value of 13h gives map B = 7 and map A = 0.
  state[0x2B] = static_cast<uint8_t>(((vga.seq[3] >> 2) & 4) | (vga.seq[3] & 3));         // map B
  state[0x2C] = static_cast<uint8_t>(((vga.seq[3] >> 3) & 4) | ((vga.seq[3] >> 2) & 3));  // map A
  state[0x2D] =
      static_cast<uint8_t>(0x10 | ((vga.attribute_mode & 0x08) ? 0x20 : 0));  // cursor emulation, blink
  state[0x31] = 3;                                                            // 256 KB
  // Copied a byte at a time through GuestMemory, so a block at the end of the segment wraps like
  // other guest buffers.
  for (int i = 0; i < 64; ++i) memory.write(r.es, static_cast<uint16_t>(r.di() + i), state[i]);
  r.set_al(0x1B);
}

}  // namespace

// Dispatches on AH; results go back in the registers. Mode setting and VBE calls return before the
// common time charge further down, and 0Eh makes that charge itself.
ServiceResult video_service(Board& m, Registers& r) {
  switch (r.ah()) {
    case 0x00: set_mode(m, r.al()); return ServiceResult::done;
    case 0x4F: return vbe_service(m, r);
    case 0x0E: {
      m.step(cost::kBiosCall);
      // BH is not consulted: the text goes to the active page, or to page 0 in graphics modes.
      teletype(m, graphics_mode(m) ? 0 : active_page(m), r.al(), r.bl());
      return ServiceResult::done;
    }
    default: break;
  }
  m.step(cost::kBiosCall);
  switch (r.ah()) {
    case 0x01: set_cursor_shape(m, r.ch(), r.cl()); break;
    case 0x02: set_cursor_position(m, r.bh(), r.dh(), r.dl()); break;
    case 0x03:
      // The position belongs to the page in BH, while the shape in CX is a single one shared by
      // the pages.
      r.set_dh(static_cast<uint8_t>(cursor_row(m, r.bh())));
      r.set_dl(static_cast<uint8_t>(cursor_column(m, r.bh())));
      r.set_ch(m.bda()[pc::bda::kCursorStart]);
      r.set_cl(m.bda()[pc::bda::kCursorEnd]);
      break;
    case 0x04: r.set_ah(0); break;  // no light pen
    case 0x05: select_page(m, r.al()); break;
    case 0x06:
    case 0x07:
      // A scroll costs this on top of the call's own charge, whatever the size of the window.
      m.step(cost::kConsoleClear);
      scroll(m, r.ah() == 0x06, r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x08: r.set_ax(read_character(m, r.bh())); break;
    // 09h and 0Ah share a routine and differ in the flag alone; write_string passes false as well,
    // to have its attributes written.
    case 0x09: write_characters(m, r.bh(), r.al(), r.bl(), false, r.cx()); break;
    case 0x0A: write_characters(m, r.bh(), r.al(), r.bl(), true, r.cx()); break;
    case 0x0B: colour_palette(m, r.bh(), r.bl()); break;
    case 0x0C: write_pixel(m, r.cx(), r.dx(), r.al()); break;
    case 0x0D: r.set_al(read_pixel(m, r.cx(), r.dx())); break;
    case 0x0F:
      // Bit 7 of the control byte is merged into the mode number, so mode 03h reads as 83h when it
      // is set.
      r.set_al(static_cast<uint8_t>(m.bda()[pc::bda::kVideoMode] | (m.bda()[pc::bda::kVideoControl] & 0x80)));
      r.set_ah(static_cast<uint8_t>(columns(m)));
      r.set_bh(active_page(m));
      break;
    case 0x10: palette(m, r); break;
    case 0x11: character_generator(m, r); break;
    case 0x12: alternate_select(m, r); break;
    case 0x13: write_string(m, r); break;
    case 0x1B:
      // With any other BX, AL does not become 1Bh, which tells the caller that the request was not
      // served.
      if (r.bx() == 0) state_information(m, r);
      break;
    case 0x1A:
      // AL=1, which sets the combination, is acknowledged with 1Ah but changes nothing; an AL
      // above 1 comes back as it was.
      if (r.al() <= 1) {  // display combination: VGA with a colour monitor, no second display
        if (r.al() == 0) {
          r.set_bl(0x08);
          r.set_bh(0x00);
        }
        r.set_al(0x1A);
      }
      break;
    default: break;  // not offered: the registers come back as they went in
  }
  return ServiceResult::done;
}

}  // namespace vpc::bios
