/*
 * Video state goes to and from guest memory through one routine, state(), which walks the chosen
 * fields in a fixed order while Fields either appends them to a byte vector or reads them back.
 * One walk for both directions keeps the layouts identical, and the size query simply runs a save
 * and counts. A guest buffer holds two mark bytes, a byte naming the parts, then the fields.
 */
#include "platform/bios/vbe_state.h"

#include <vector>

#include "platform/bios/guest_memory.h"
#include "platform/bios/video.h"
#include "platform/board.h"
#include "platform/devices/vga.h"

namespace vpc::bios {

namespace {

// AL=4Fh says the function is supported; AH is 0 for success and 1 for failure.
constexpr uint16_t kOk = 0x004F, kFailed = 0x014F;
constexpr uint8_t kMark[2] = {'V', 'S'};  // a buffer this BIOS wrote

// The fields of each part in a fixed order: `save` true copies them out into `bytes`, false
// puts `bytes` back, reading from `at` on.
class Fields {
 public:
  Fields(std::vector<uint8_t>& bytes, bool save) : bytes_(bytes), save_(save) {}
  void byte(uint8_t& v) {
    if (save_) {
      bytes_.push_back(v);
    } else {
      // Reading past the end gives 0 instead of touching memory outside the vector.
      v = at_ < bytes_.size() ? bytes_[at_] : 0;
      ++at_;
    }
  }
  template <typename Array>
  void all(Array& a) {
    for (auto& v : a) byte(v);
  }
  // 16 bits, low byte first. The closing assignment also runs on a save, so values must fit 16
  // bits to come through unchanged.
  void word(uint32_t& v) {
    uint8_t lo = static_cast<uint8_t>(v), hi = static_cast<uint8_t>(v >> 8);
    byte(lo);
    byte(hi);
    v = static_cast<uint32_t>(lo | hi << 8);
  }

 private:
  std::vector<uint8_t>& bytes_;
  bool save_;
  std::size_t at_ = 0;
};

void state(Board& m, Fields& f, uint8_t parts) {
  Vga& vga = m.vga();
  if (parts & 1) {
    f.byte(vga.misc_output);
    f.all(vga.seq);
    f.all(vga.gc);
    f.all(vga.crtc);
    f.all(vga.attribute_palette);
    for (uint8_t* v :
         {&vga.attribute_mode, &vga.overscan, &vga.plane_enable, &vga.pel_panning, &vga.colour_select})
      f.byte(*v);
  }
  if (parts & 2) {
    for (uint16_t at = 0x49; at <= 0x66; ++at) f.byte(m.bda()[at]);
    for (uint16_t at = 0x84; at <= 0x8A; ++at) f.byte(m.bda()[at]);
  }
  if (parts & 4) {
    for (Rgb6& c : vga.dac) {
      f.byte(c.r);
      f.byte(c.g);
      f.byte(c.b);
    }
    f.byte(vga.dac_mask);
    f.byte(vga.dac_bits);
  }
  if (parts & 8) {
    Svga& s = vga.svga;
    // The mode is a pointer, so its number is stored instead, 0 meaning none, and looked up again
    // below.
    uint32_t number = s.mode ? s.mode->number : 0;
    uint8_t linear = s.linear;
    f.word(number);
    f.byte(linear);
    f.word(s.window);
    f.word(s.pitch);
    f.word(s.start_x);
    f.word(s.start_y);
    s.linear = linear != 0;
    s.mode = number ? find_svga_mode(static_cast<uint16_t>(number)) : nullptr;
  }
}

std::size_t saved_bytes(Board& m, uint8_t parts) {
  std::vector<uint8_t> bytes;
  Fields f(bytes, true);
  state(m, f, parts);
  // The 3 is the mark and parts header.
  return bytes.size() + 3;
}

}  // namespace

void save_restore_state(Board& m, cpu::Registers& r) {
  const uint8_t parts = r.cx() & 0x0F;
  GuestMemory memory(m);
  const uint16_t es = r.es, bx = r.bx();
  switch (r.dl()) {
    // Rounds up to whole blocks: part 8 alone is 11 bytes, 14 with the header, and (14 + 63) / 64
    // = 1.
    case 0x00: r.set_bx(static_cast<uint16_t>((saved_bytes(m, parts) + 63) / 64)); break;
    case 0x01: {
      std::vector<uint8_t> bytes{kMark[0], kMark[1], parts};
      Fields f(bytes, true);
      state(m, f, parts);
      // Offsets wrap within the segment at 64 KB.
      for (std::size_t i = 0; i < bytes.size(); ++i)
        memory.write(es, static_cast<uint16_t>(bx + i), bytes[i]);
      break;
    }
    case 0x02: {
      // Only what was saved, and only from a buffer saved here: a stranger's bytes change nothing.
      if (memory.read(es, bx) != kMark[0] || memory.read(es, static_cast<uint16_t>(bx + 1)) != kMark[1]) {
        r.set_ax(kFailed);
        return;
      }
      const uint8_t saved = memory.read(es, static_cast<uint16_t>(bx + 2)) & parts;
      const std::size_t n = saved_bytes(m, saved) - 3;
      std::vector<uint8_t> bytes(n);
      for (std::size_t i = 0; i < n; ++i) bytes[i] = memory.read(es, static_cast<uint16_t>(bx + 3 + i));
      // The request must cover every saved part: a buffer of 07h restores with CX=0Fh, but CX=03h
      // fails here, before any state changes.
      if (saved != (memory.read(es, static_cast<uint16_t>(bx + 2)) & 0x0F)) {
        r.set_ax(kFailed);  // restoring parts in another combination than saved: the layout differs
        return;
      }
      Fields f(bytes, false);
      state(m, f, saved);
      Vga& vga = m.vga();
      Svga& s = vga.svga;
      if (s.mode && !s.fits(*s.mode)) s.leave();
      // The buffer is guest memory and may have been altered, so a pitch too small for a line or
      // too large for video memory falls back to the mode's own, 640 for 640 one-byte pixels.
      if (s.mode && (s.pitch < s.mode->width * s.mode->bytes_per_pixel() || s.pitch > Svga::kMaxPitch ||
                     s.pitch * s.mode->height > Svga::kMemoryBytes))
        s.pitch = s.mode->width * s.mode->bytes_per_pixel();
      s.window %= Svga::kMemoryBytes / Svga::kWindowBytes;
      if (vga.dac_bits != 8) vga.dac_bits = 6;
      // Comes last so the device sees the corrected values.
      vga.registers_loaded(m.now());
      break;
    }
    default: r.set_ax(kFailed); return;
  }
  r.set_ax(kOk);
}

}  // namespace vpc::bios
