// The card's extended side, as an SVGA card of 1995 with 2 MB has it: its own video memory, the
// packed-pixel and direct-colour modes its VESA BIOS sets, a 64 KB window at A0000h onto any
// 64 KB of that memory, and the linear frame buffer (all of it at one physical address above
// the machine's memory). The VGA's own modes keep their planes; this side is in use only while
// one of its modes is set.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace vpc {

struct SvgaMode {
  uint16_t number;  // the VESA mode number
  uint16_t width, height;
  uint8_t bits;  // 8 (256 colours through the DAC), 15 (1:5:5:5), 16 (5:6:5) or 32 (8:8:8:8)
  uint8_t refresh_hz;
  uint32_t bytes_per_pixel() const { return bits == 8 ? 1u : bits == 32 ? 4u : 2u; }
};

// Every mode number the BIOS knows, the ones that need more than 2 MB included (reported as not
// supported by this card, as a card with too little memory does).
std::span<const SvgaMode> svga_modes();
const SvgaMode* find_svga_mode(uint16_t number);

class Svga {
 public:
  static constexpr uint32_t kMemoryBytes = 0x200000;
  static constexpr uint32_t kWindowBytes = 0x10000;  // its size and its granularity
  static constexpr uint32_t kWindowBase = 0xA0000;
  // Where the linear frame buffer sits: above any memory a PC of the period could hold, in an
  // even megabyte, as the card's PCI configuration placed it.
  static constexpr uint32_t kLinearAddress = 0xE0000000;
  static constexpr uint32_t kMaxPitch = 8184;  // bytes: the CRTC's 10-bit offset in 8-byte units

  Svga();
  // A copy of the card (a front end's drawing copy) has memory of its own.
  Svga(const Svga& other);
  Svga& operator=(const Svga& other);

  uint8_t* memory() { return memory_.get(); }
  const uint8_t* memory() const { return memory_.get(); }
  bool fits(const SvgaMode& m) const {
    return static_cast<uint32_t>(m.width) * m.bytes_per_pixel() * m.height <= kMemoryBytes;
  }

  // Sets a mode: pitch to its width, display start and window to 0, memory cleared unless kept.
  void enter(const SvgaMode& m, bool linear, bool keep_memory);
  void leave() { mode = nullptr; }
  bool active() const { return mode != nullptr; }

  // The window's byte at `offset` into it, in whatever part of memory it shows.
  uint8_t& window_byte(uint32_t offset) {
    return memory_.get()[(window * kWindowBytes + offset) & (kMemoryBytes - 1)];
  }
  // Where the shown picture starts in memory.
  uint32_t display_offset() const { return start_y * pitch + start_x * (mode ? mode->bytes_per_pixel() : 1); }

  const SvgaMode* mode = nullptr;
  bool linear = false;  // set with the linear frame buffer bit
  uint32_t window = 0;  // window A's position, in 64 KB units
  uint32_t pitch = 0;   // bytes per scan line
  uint32_t start_x = 0, start_y = 0;

 private:
  struct Free {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, Free> memory_;
};

}  // namespace vpc
