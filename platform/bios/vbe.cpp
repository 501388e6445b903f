#include "platform/bios/vbe.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/bios/guest.h"
#include "platform/bios/guest_memory.h"
#include "platform/bios/vbe_state.h"
#include "platform/bios/video.h"
#include "platform/board.h"
#include "platform/devices/vga.h"

namespace vpc::bios {

namespace {

using cpu::Registers;

// AX on return: AL 4Fh (the function is there), AH the status.
constexpr uint16_t kOk = 0x004F, kFailed = 0x014F, kNotInThisMode = 0x034F;

constexpr std::string_view kOem = "VPC SVGA BIOS";
constexpr std::string_view kVendor = "VPC";
constexpr std::string_view kProduct = "VPC SVGA 2 MB";
constexpr std::string_view kRevision = "1.0";

uint32_t far_pointer(uint16_t segment, uint16_t offset) {
  return static_cast<uint32_t>(segment) << 16 | offset;
}

void put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* at, uint32_t v) {
  put16(at, static_cast<uint16_t>(v));
  put16(at + 2, static_cast<uint16_t>(v >> 16));
}

// 4F0Ah's table: the offsets of the 32-bit code for 4F05h, 4F07h and 4F09h from its start, no
// list of ports, then the code. A program copies it and calls into the copy near, in its own
// 32-bit code segment; the code moves the card through its own CRTC registers (see vga.h).
//   f05: push edx / push eax / mov al,6Ah / mov ah,dl / mov dx,3D4h / out dx,ax / pop eax /
//        pop edx / ret                                         (DX: the window's position)
//   f07: push eax,ecx,edx / eax = DX:CX / push eax / (BL bit 7: wait for the retrace at 3DAh) /
//        pop ecx / out 3D4h: 0Dh,cl; 0Ch,ch; 69h,(ecx >> 16) / pop edx,ecx,eax / ret
//                                                  (DX:CX: the start in 4-byte units)
//   f09: push eax,ecx,edx,edi / push edx / (BL bit 7: wait for the retrace) / pop eax /
//        out 3C8h,al / CX times: out 3C9h the red, green, blue of ES:EDI (blue, green, red,
//        0), edi += 4 / pop edi,edx,ecx,eax / ret         (DX: the first entry, CX: how many)
constexpr uint8_t kProtectedInterface[] = {
    0x08, 0x00, 0x17, 0x00, 0x4f, 0x00, 0x00, 0x00, 0x52, 0x50, 0xb0, 0x6a, 0x88, 0xd4, 0x66, 0xba, 0xd4,
    0x03, 0x66, 0xef, 0x58, 0x5a, 0xc3, 0x50, 0x51, 0x52, 0x89, 0xd0, 0xc1, 0xe0, 0x10, 0x66, 0x89, 0xc8,
    0x50, 0xf6, 0xc3, 0x80, 0x74, 0x09, 0x66, 0xba, 0xda, 0x03, 0xec, 0xa8, 0x08, 0x74, 0xfb, 0x59, 0x66,
    0xba, 0xd4, 0x03, 0xb0, 0x0d, 0x88, 0xcc, 0x66, 0xef, 0xb0, 0x0c, 0x88, 0xec, 0x66, 0xef, 0xc1, 0xe9,
    0x10, 0xb0, 0x69, 0x88, 0xcc, 0x66, 0xef, 0x5a, 0x59, 0x58, 0xc3, 0x50, 0x51, 0x52, 0x57, 0x52, 0xf6,
    0xc3, 0x80, 0x74, 0x09, 0x66, 0xba, 0xda, 0x03, 0xec, 0xa8, 0x08, 0x74, 0xfb, 0x58, 0x66, 0xba, 0xc8,
    0x03, 0xee, 0x66, 0x42, 0x0f, 0xb7, 0xc9, 0xe3, 0x13, 0x26, 0x8a, 0x47, 0x02, 0xee, 0x26, 0x8a, 0x47,
    0x01, 0xee, 0x26, 0x8a, 0x07, 0xee, 0x83, 0xc7, 0x04, 0xe2, 0xed, 0x5f, 0x5a, 0x59, 0x58, 0xc3};

// The ROM's part: written whenever a program asks, so that a rebuilt video ROM has it too.
void install_rom(Board& m) {
  uint8_t* g = m.memory();
  if (g[0xC0000] != 0x55 || g[0xC0001] != 0xAA) build_video_rom(g);
  uint8_t* rom = g + (static_cast<uint32_t>(kVideoRomSegment) << 4);
  // PUSH AX; MOV AX,4F05h; INT 10h; POP AX; RETF
  static constexpr uint8_t kWindowFunction[] = {0x50, 0xB8, 0x05, 0x4F, 0xCD, 0x10, 0x58, 0xCB};
  std::memcpy(rom + kRomVbeWindowFunction, kWindowFunction, sizeof kWindowFunction);
  std::memcpy(rom + kRomVbeProtectedInterface, kProtectedInterface, sizeof kProtectedInterface);
  uint8_t* list = rom + kRomVbeModeList;
  for (const SvgaMode& mode : svga_modes()) {
    if (!m.vga().svga.fits(mode)) continue;
    put16(list, mode.number);
    list += 2;
  }
  put16(list, 0xFFFF);
  uint8_t* strings = rom + kRomVbeStrings;
  for (std::string_view s : {kOem, kVendor, kProduct, kRevision}) {
    std::memcpy(strings, s.data(), s.size());
    strings[s.size()] = 0;
    strings += s.size() + 1;
  }
}

uint16_t rom_string(std::string_view which) {
  uint16_t at = kRomVbeStrings;
  for (std::string_view s : {kOem, kVendor, kProduct, kRevision}) {
    if (s == which) break;
    at = static_cast<uint16_t>(at + s.size() + 1);
  }
  return at;
}

void write_block(Board& m, uint16_t segment, uint16_t offset, const uint8_t* data, std::size_t n) {
  GuestMemory memory(m);
  for (std::size_t i = 0; i < n; ++i) memory.write(segment, static_cast<uint16_t>(offset + i), data[i]);
}

// 4F00h: the controller's information at ES:DI; with "VBE2" there, the 2.0 block of 512 bytes
// with the strings copied into its own OEM area, as a protected-mode program can reach them.
void controller_info(Board& m, Registers& r) {
  install_rom(m);
  GuestMemory memory(m);
  const uint16_t es = r.es, di = r.di();
  char asked[4];
  for (int i = 0; i < 4; ++i) asked[i] = static_cast<char>(memory.read(es, static_cast<uint16_t>(di + i)));
  const bool v2 = std::string_view(asked, 4) == "VBE2";
  std::array<uint8_t, 512> info{};
  std::memcpy(info.data(), "VESA", 4);
  put16(&info[0x04], 0x0200);
  put32(&info[0x06], far_pointer(kVideoRomSegment, rom_string(kOem)));
  put32(&info[0x0A], 0x00000001);  // the DAC switches to 8 bits
  put32(&info[0x0E], far_pointer(kVideoRomSegment, kRomVbeModeList));
  put16(&info[0x12], static_cast<uint16_t>(Svga::kMemoryBytes / 0x10000));
  if (v2) {
    put16(&info[0x14], 0x0100);
    uint16_t at = 0x100;
    auto copy = [&](std::string_view s) {
      std::memcpy(&info[at], s.data(), s.size());
      const uint32_t p = far_pointer(es, static_cast<uint16_t>(di + at));
      at = static_cast<uint16_t>(at + s.size() + 1);
      return p;
    };
    put32(&info[0x06], copy(kOem));
    put32(&info[0x16], copy(kVendor));
    put32(&info[0x1A], copy(kProduct));
    put32(&info[0x1E], copy(kRevision));
  }
  write_block(m, es, di, info.data(), v2 ? 512 : 256);
  r.set_ax(kOk);
}

// 4F01h: what mode CX is, 256 bytes at ES:DI. A mode the card lacks the memory for is described
// and marked unsupported.
void mode_info(Board& m, Registers& r) {
  const SvgaMode* mode = find_svga_mode(r.cx());
  if (!mode || r.cx() < 0x100) {
    r.set_ax(kFailed);
    return;
  }
  install_rom(m);
  const Svga& svga = m.vga().svga;
  const bool fits = svga.fits(*mode);
  const uint32_t pitch =
      svga.active() && svga.mode == mode ? svga.pitch : mode->width * mode->bytes_per_pixel();
  std::array<uint8_t, 256> info{};
  // Supported, optional information, the BIOS's text output (256 colours), colour, graphics,
  // windowed and linear.
  put16(&info[0x00], static_cast<uint16_t>((fits ? 0x009B : 0x009A) | (mode->bits == 8 ? 0x04 : 0)));
  info[0x02] = 0x07;  // window A: there, readable, writable
  info[0x03] = 0x00;  // no window B
  put16(&info[0x04], Svga::kWindowBytes / 1024);
  put16(&info[0x06], Svga::kWindowBytes / 1024);
  put16(&info[0x08], 0xA000);
  put32(&info[0x0C], far_pointer(kVideoRomSegment, kRomVbeWindowFunction));
  put16(&info[0x10], static_cast<uint16_t>(pitch));
  put16(&info[0x12], mode->width);
  put16(&info[0x14], mode->height);
  info[0x16] = 8;
  info[0x17] = 16;
  info[0x18] = 1;
  info[0x19] = mode->bits == 15 ? 16 : mode->bits;
  info[0x1A] = 1;
  info[0x1B] = mode->bits == 8 ? 0x04 : 0x06;  // packed pixel, direct colour
  info[0x1D] =
      static_cast<uint8_t>(std::clamp<uint32_t>(Svga::kMemoryBytes / (pitch * mode->height), 1, 256) - 1);
  info[0x1E] = 1;
  // Red, green, blue and reserved: mask size and field position.
  static constexpr uint8_t kFields15[8] = {5, 10, 5, 5, 5, 0, 1, 15};
  static constexpr uint8_t kFields16[8] = {5, 11, 6, 5, 5, 0, 0, 0};
  static constexpr uint8_t kFields32[8] = {8, 16, 8, 8, 8, 0, 8, 24};
  const uint8_t* fields = mode->bits == 15 ? kFields15 : mode->bits == 16 ? kFields16 : kFields32;
  if (mode->bits != 8) std::memcpy(&info[0x1F], fields, 8);
  put32(&info[0x28], Svga::kLinearAddress);
  write_block(m, r.es, r.di(), info.data(), info.size());
  r.set_ax(kOk);
}

// 4F02h: BX the mode, bit 14 the linear frame buffer, bit 15 memory kept. The VGA's own modes
// go through the ordinary mode set.
void set_mode(Board& m, Registers& r) {
  const uint16_t bx = r.bx();
  const uint16_t number = bx & 0x1FF;
  const bool keep = (bx & 0x8000) != 0, linear = (bx & 0x4000) != 0;
  if (number < 0x100) {
    if (!Vga::has_mode(static_cast<uint8_t>(number))) {
      r.set_ax(kFailed);
      return;
    }
    vpc::bios::set_mode(m, static_cast<uint8_t>(number | (keep ? 0x80 : 0)));
    r.set_ax(kOk);
    return;
  }
  const SvgaMode* mode = find_svga_mode(number);
  if (!mode || !m.vga().svga.fits(*mode)) {
    r.set_ax(kFailed);
    return;
  }
  m.step(cost::kModeSet);
  m.vga().set_svga_mode(*mode, linear, keep, m.now());
  // The BIOS data area as for a graphics mode of this size; the mode byte names the VGA mode
  // whose registers lie under it.
  uint8_t* bda = m.bda();
  bda[pc::bda::kVideoMode] = 0x13;
  m.set_bda_word(pc::bda::kColumns, static_cast<uint16_t>(mode->width / 8));
  bda[pc::bda::kRows] = static_cast<uint8_t>(mode->height / 16 - 1);
  bda[pc::bda::kCharHeight] = 16;
  m.set_bda_word(pc::bda::kPageSize, 0);
  m.set_bda_word(pc::bda::kPageStart, 0);
  std::fill(bda + pc::bda::kCursorColumn, bda + pc::bda::kCursorColumn + 16, 0);
  bda[pc::bda::kActivePage] = 0;
  bda[pc::bda::kVideoControl] = static_cast<uint8_t>(0x60 | (keep ? 0x80 : 0));
  m.trace({m.now(), "mode", {{"mode", int64_t{number}}}});
  r.set_ax(kOk);
}

// 4F06h: the scan line length, set in pixels (BL=0) or bytes (BL=2), read (1), or its most (3).
void scan_line_length(Board& m, Registers& r) {
  Svga& svga = m.vga().svga;
  const SvgaMode& mode = *svga.mode;
  const uint32_t bpp = mode.bytes_per_pixel();
  const uint32_t most = std::min(Svga::kMaxPitch, Svga::kMemoryBytes / mode.height) & ~7u;
  switch (r.bl()) {
    case 0x00:
    case 0x02: {
      const uint32_t asked = r.bl() == 0 ? r.cx() * bpp : r.cx();
      const uint32_t pitch = (std::max(asked, mode.width * bpp) + 7) & ~7u;
      if (pitch > most) {
        r.set_ax(kFailed);
        return;
      }
      svga.pitch = pitch;
      break;
    }
    case 0x01: break;
    case 0x03:
      r.set_bx(static_cast<uint16_t>(most));
      r.set_cx(static_cast<uint16_t>(most / bpp));
      r.set_ax(kOk);
      return;
    default: r.set_ax(kFailed); return;
  }
  r.set_bx(static_cast<uint16_t>(svga.pitch));
  r.set_cx(static_cast<uint16_t>(svga.pitch / bpp));
  r.set_dx(static_cast<uint16_t>(Svga::kMemoryBytes / svga.pitch));
  r.set_ax(kOk);
}

// 4F07h: the first pixel shown, CX in its line and DX the line; BL=80h sets it at the start of
// the next vertical retrace, as page flipping without tearing wants.
void display_start(Board& m, Registers& r) {
  Svga& svga = m.vga().svga;
  switch (r.bl()) {
    case 0x00:
    case 0x80: {
      const uint64_t offset =
          static_cast<uint64_t>(r.dx()) * svga.pitch + r.cx() * svga.mode->bytes_per_pixel();
      if (offset >= Svga::kMemoryBytes) {
        r.set_ax(kFailed);
        return;
      }
      if (r.bl() == 0x80) m.advance_to(m.vga().raster.next_retrace(m.now()));
      svga.start_x = r.cx();
      svga.start_y = r.dx();
      break;
    }
    case 0x01:
      r.set_bh(0);
      r.set_cx(static_cast<uint16_t>(svga.start_x));
      r.set_dx(static_cast<uint16_t>(svga.start_y));
      break;
    default: r.set_ax(kFailed); return;
  }
  r.set_ax(kOk);
}

// 4F09h: CX entries from DX, four bytes each at ES:DI (blue, green, red, a byte for alignment),
// at the DAC's width.
void palette_data(Board& m, Registers& r) {
  Vga& vga = m.vga();
  const unsigned first = r.dx(), count = r.cx();
  if ((r.bl() & 0x7F) > 1 || r.bl() == 0x81 || first + count > 256) {
    r.set_ax(kFailed);
    return;
  }
  GuestMemory memory(m);
  const uint8_t mask = vga.dac_bits == 8 ? 0xFF : 0x3F;
  if (r.bl() == 0x80) m.advance_to(vga.raster.next_retrace(m.now()));
  for (unsigned i = 0; i < count; ++i) {
    const uint16_t at = static_cast<uint16_t>(r.di() + i * 4);
    Rgb6& c = vga.dac[first + i];
    if (r.bl() == 0x01) {
      memory.write(r.es, at, c.b);
      memory.write(r.es, static_cast<uint16_t>(at + 1), c.g);
      memory.write(r.es, static_cast<uint16_t>(at + 2), c.r);
      memory.write(r.es, static_cast<uint16_t>(at + 3), 0);
    } else {
      c = {static_cast<uint8_t>(memory.read(r.es, static_cast<uint16_t>(at + 2)) & mask),
           static_cast<uint8_t>(memory.read(r.es, static_cast<uint16_t>(at + 1)) & mask),
           static_cast<uint8_t>(memory.read(r.es, at) & mask)};
    }
  }
  r.set_ax(kOk);
}

}  // namespace

cpu::ServiceResult vbe_service(Board& m, Registers& r) {
  m.step(cost::kBiosCall);
  Vga& vga = m.vga();
  const bool svga = vga.svga.active();
  switch (r.al()) {
    case 0x00: controller_info(m, r); break;
    case 0x01: mode_info(m, r); break;
    case 0x02: set_mode(m, r); break;
    case 0x03:
      r.set_bx(svga ? static_cast<uint16_t>(vga.svga.mode->number | (vga.svga.linear ? 0x4000 : 0))
                    : m.bda()[pc::bda::kVideoMode]);
      r.set_ax(kOk);
      break;
    case 0x04: save_restore_state(m, r); break;
    case 0x05:
      if (!svga) {
        r.set_ax(kNotInThisMode);
      } else if (r.bh() == 0x01 && r.bl() == 0) {
        r.set_dx(static_cast<uint16_t>(vga.svga.window));
        r.set_ax(kOk);
      } else if (r.bh() == 0x00 && r.bl() == 0 && r.dx() < Svga::kMemoryBytes / Svga::kWindowBytes) {
        vga.svga.window = r.dx();
        vga.registers_loaded(m.now());
        r.set_ax(kOk);
      } else {
        r.set_ax(kFailed);
      }
      break;
    case 0x06:
      if (svga)
        scan_line_length(m, r);
      else
        r.set_ax(kNotInThisMode);
      break;
    case 0x07:
      if (svga)
        display_start(m, r);
      else
        r.set_ax(kNotInThisMode);
      break;
    case 0x08:
      if (svga && vga.svga.mode->bits != 8) {
        r.set_ax(kNotInThisMode);
      } else if (r.bl() > 1) {
        r.set_ax(kFailed);
      } else {
        if (r.bl() == 0) vga.dac_bits = r.bh() >= 8 ? 8 : 6;
        r.set_bh(vga.dac_bits);
        r.set_ax(kOk);
      }
      break;
    case 0x09:
      if (svga && vga.svga.mode->bits != 8)
        r.set_ax(kNotInThisMode);
      else
        palette_data(m, r);
      break;
    case 0x0A:
      // The protected-mode interface's table (BL 0, the only form there is).
      if (r.bl() != 0) {
        r.set_ax(kFailed);
        break;
      }
      install_rom(m);
      r.es = kVideoRomSegment;
      r.set_di(kRomVbeProtectedInterface);
      r.set_cx(sizeof kProtectedInterface);
      r.set_ax(kOk);
      break;
    default: break;  // not offered: AL stays as it was
  }
  return cpu::ServiceResult::done;
}

}  // namespace vpc::bios
