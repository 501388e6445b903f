// The VGA: DAC, sequencer, graphics controller, CRT controller, attribute controller, Input
// Status 1 and video memory. Ports 3C0h-3DAh land here; the raster timing comes from the clock.
//
// Video memory is kept in the shape each kind of program reaches it, so that the built-in
// programs and a processor's direct mapping can use plain pointers:
//  - text modes: `text` is the B800h window (planes 0 and 1 as odd/even addressing shows them,
//    character, attribute, ...) and `plane2` the character generator, 32 bytes per glyph;
//  - graphics modes: `frame_buffer` holds the four planes interleaved, byte 4 x offset + plane,
//    so that the chain-4 window of mode 13h is its first 64 KB read straight through, and mode X
//    and the 16-colour modes reach the same bytes plane by plane.
// Which of the two a processor access reaches follows the graphics controller's graphics bit,
// as the BIOS sets it with the mode.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "platform/devices/port_bus.h"
#include "platform/devices/vga_raster.h"
#include "platform/devices/vga_svga.h"

namespace vpc {

struct Rgb6 {
  uint8_t r, g, b;
};

class Vga : public PortDevice {
 public:
  Vga();

  // The register groups the card decodes: attribute controller 3C0h-3C1h, sequencer 3C4h-3C5h,
  // DAC 3C7h-3C9h, graphics controller 3CEh-3CFh, CRT controller 3D4h-3D5h, Input Status 1 3DAh;
  // the card answers the whole 3C0h-3DFh block.
  void attach(PortBus& bus) { bus.claim(0x3C0, 0x3DF, this); }
  void write_port(uint16_t port, uint8_t value, Nanos t) override;
  void write_port(uint16_t port, uint8_t value) { write_port(port, value, 0); }  // no register is timed
  uint8_t read_port(uint16_t port, Nanos now) override;
  // Only Input Status 1 changes by itself, with the raster.
  Nanos next_change(uint16_t port, uint8_t value, Nanos t) override {
    if (port != 0x3DA) return t;
    return std::min(raster.next_status_match(t, 0x01, static_cast<uint8_t>((value & 1) ^ 1)),
                    raster.next_status_match(t, 0x08, static_cast<uint8_t>((value & 8) ^ 8)));
  }
  Nanos next_match(uint16_t port, uint8_t mask, uint8_t want, Nanos t) override {
    return port == 0x3DA ? raster.next_status_match(t, mask, want) : t;
  }

  // Input Status 1 of the 70 Hz modes at a given time, and the first time from `from` on at
  // which (status AND mask) equals want (kNever when it never does); `raster` has the mode's own.
  static uint8_t status_at(Nanos t);
  static Nanos next_status_match(Nanos from, uint8_t mask, uint8_t want);

  // The beam of the mode shown; `retimed` is called when its timing changes. A copy of the card
  // (a front end's drawing copy) calls no one.
  Raster raster;
  struct Hook {
    std::function<void()> call;
    Hook() = default;
    Hook(const Hook&) {}
    Hook& operator=(const Hook&) { return *this; }
    Hook& operator=(std::function<void()> f) {
      call = std::move(f);
      return *this;
    }
    explicit operator bool() const { return static_cast<bool>(call); }
    void operator()() const { call(); }
  } retimed;
  // At the start of a vertical retrace: true when the card's retrace interrupt goes up now. It
  // is the IBM VGA's: CRTC 11h bit 5 clear enables it, bit 4 clear holds it cleared, Input
  // Status 0 bit 7 shows it pending.
  bool retrace_interrupt();
  bool retrace_pending = false;

  // What the BIOS mode set loads: registers, fonts, colour table, cleared memory (bit 7 of the
  // mode keeps memory). Returns false for a mode this adapter does not have.
  static bool has_mode(uint8_t mode);
  bool set_mode(uint8_t mode, const uint8_t* font8x16, Nanos now = 0);
  // A mode of the SVGA side (vga_svga.h), over the VGA's 256-colour registers.
  void set_svga_mode(const SvgaMode& m, bool linear, bool keep_memory, Nanos now);

  uint8_t* graphics_window();  // A000h as the built-in programs reach it

  // A processor access to the linear address A0000h-BFFFFh, decoded as the card does: the
  // memory map, chain-4, odd/even, the map mask and read map select, the write modes with
  // set/reset, data rotate and function, bit mask and latches. Outside the mapped window a read
  // gives FFh and a write is lost.
  uint8_t cpu_read(uint32_t address);
  void cpu_write(uint32_t address, uint8_t value);
  // Where plain loads and stores at `address` reach memory byte for byte as cpu_read and
  // cpu_write would, nullptr where they do not. The answer holds until memory_layout() changes.
  uint8_t* direct_window(uint32_t address, uint32_t* bytes);
  // Changes whenever a register write changes what direct_window answers.
  uint32_t memory_layout() const { return layout_generation_; }
  // The linear frame buffer as guest memory: the physical address a processor maps, and the
  // card's memory behind it, mapped once for good (it is there in every mode).
  struct Mapping {
    uint64_t address;
    uint8_t* host;
    uint32_t bytes;
  };
  Mapping linear_frame_buffer() { return {Svga::kLinearAddress, svga.memory(), Svga::kMemoryBytes}; }
  // Registers were loaded from outside the ports (the SVGA window moved, a saved state put back):
  // the memory decoding and the timing follow them.
  void registers_loaded(Nanos now);

  // State, read by the renderer and the dump.
  uint8_t mode = 3;  // the last mode the BIOS set
  std::array<Rgb6, 256> dac{};
  std::array<uint8_t, 8> seq{};
  std::array<uint8_t, 9> gc{};
  std::array<uint8_t, 25> crtc{};
  // The card's own CRTC registers above the VGA's (indexes 19h-7Fh). Two of them move its extended
  // side: 6Ah, the window's position in 64 KB units; 69h, with 0Ch and 0Dh, the display start in
  // 4-byte units, taken when 69h is written.
  std::array<uint8_t, 0x80> extended_crtc{};
  std::array<uint8_t, 16> attribute_palette{};
  uint8_t attribute_mode = 0x0C;  // line graphics and blink enabled
  uint8_t overscan = 0, plane_enable = 0x0F, pel_panning = 0, colour_select = 0;
  uint8_t misc_output = 0x67;
  bool palette_source = true;  // attribute index bit 5: cleared, the card shows only the border
  std::array<uint8_t, 4> latch{};

  std::array<uint8_t, 0x8000> text{};           // B800h window, character/attribute pairs
  std::array<uint8_t, 0x10000> plane2{};        // character generator, 32 bytes per glyph
  std::array<uint8_t, 0x40000> frame_buffer{};  // graphics planes; mode 13h reads it as 320 x 200
  Svga svga;

  bool display_off() const { return (seq[1] & 0x20) != 0; }
  bool graphics() const { return (gc[6] & 0x01) != 0; }
  bool colour_256() const { return (attribute_mode & 0x40) != 0; }
  unsigned display_start() const { return (crtc[0x0C] << 8) | crtc[0x0D]; }
  unsigned cursor_location() const { return (crtc[0x0E] << 8) | crtc[0x0F]; }
  unsigned cell_height() const { return (crtc[0x09] & 0x1F) + 1; }
  unsigned line_offset() const { return crtc[0x13]; }
  bool cursor_hidden() const { return (crtc[0x0A] & 0x20) != 0 || (crtc[0x0A] & 0x1F) > (crtc[0x0B] & 0x1F); }
  unsigned text_columns() const { return crtc[0x01] + 1u; }
  // Scan lines shown, and the scan line after which the display restarts at address 0.
  unsigned display_lines() const {
    return (crtc[0x12] | (crtc[0x07] & 0x02) << 7 | (crtc[0x07] & 0x40) << 3) + 1u;
  }
  unsigned line_compare() const { return crtc[0x18] | (crtc[0x07] & 0x10) << 4 | (crtc[0x09] & 0x40) << 3; }

  // DAC port state machine
  uint8_t dac_write_index = 0, dac_write_phase = 0;
  uint8_t dac_read_index = 0, dac_read_phase = 0;
  bool dac_reading = false;
  Rgb6 dac_latch{};
  uint8_t dac_mask = 0xFF;
  uint8_t dac_bits = 6;  // 8 after AX=4F08h asks for it; a mode set gives 6 again

 private:
  // The byte of plane p at offset o wherever this organisation keeps it; a sink for bytes it
  // has no room for.
  uint8_t& plane_byte(unsigned plane, uint32_t offset);
  bool window_offset(uint32_t address, uint32_t& offset) const;
  void write_planes(uint32_t offset, uint8_t value, uint8_t planes);
  enum class Direct : unsigned { none, chained, text, svga };
  Direct direct_kind() const;
  void layout_changed();
  void extended_crtc_write(uint8_t index, uint8_t value, Nanos now);

  uint8_t seq_index = 0, gc_index = 0, crtc_index = 0;
  uint8_t attr_index = 0;
  bool attr_flip = false;
  uint8_t sink_ = 0;
  uint32_t layout_generation_ = 0;
  unsigned layout_signature_ = ~0u;
};

// The VGA BIOS default colour tables.
void load_text_palette(std::array<Rgb6, 256>& dac);
void load_vga_palette(std::array<Rgb6, 256>& dac);
void load_cga_palette(std::array<Rgb6, 256>& dac);  // the 200-line 16-colour modes

}  // namespace vpc
