/*
 * Turns port reads and writes into VGA register state. An index port picks the register its data
 * port reaches, while the attribute controller shares one port for both and alternates by
 * attr_flip. Writes that affect memory decoding go on to layout_changed, and vertical timing
 * writes go to the raster, with retimed called when the timing differs. A read of 3DAh asks the
 * raster for the beam's status and also resets attr_flip.
 */
#include "platform/devices/vga.h"

#include <algorithm>

namespace vpc {

namespace {
constexpr uint8_t kPowerOnPalette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
}  // namespace

Vga::Vga() { std::copy_n(kPowerOnPalette, 16, attribute_palette.begin()); }

void Vga::write_port(uint16_t port, uint8_t value, Nanos t) {
  switch (port) {
    case 0x3C0:
      // The first write to 3C0h sets the index, the next its data; a read of 3DAh makes the port
      // expect an index again, whichever came last.
      if (!attr_flip) {
        attr_index = value & 0x1F;
        palette_source = (value & 0x20) != 0;
      } else if (attr_index < 16) {
        attribute_palette[attr_index] = value & 0x3F;
      } else {
        switch (attr_index) {
          case 0x10: attribute_mode = value; break;
          case 0x11: overscan = value; break;
          case 0x12: plane_enable = value & 0x0F; break;
          case 0x13: pel_panning = value & 0x0F; break;
          case 0x14: colour_select = value & 0x0F; break;
          default: break;
        }
      }
      attr_flip = !attr_flip;
      break;
    case 0x3C2: misc_output = value; break;
    case 0x3C4: seq_index = value & 7; break;
    case 0x3C5:
      seq[seq_index] = value;
      // Registers 2 and 4 are the sequencer's inputs to direct_kind, so writing them can change
      // what direct_window answers.
      if (seq_index == 2 || seq_index == 4) layout_changed();
      break;
    case 0x3C6: dac_mask = value; break;
    case 0x3C7:
      dac_read_index = value;
      dac_read_phase = 0;
      dac_reading = true;
      break;
    case 0x3C8:
      dac_write_index = value;
      dac_write_phase = 0;
      dac_reading = false;
      break;
    case 0x3C9: {
      const uint8_t level = dac_bits == 8 ? value : value & 0x3F;
      if (dac_write_phase == 0)
        dac_latch.r = level;
      else if (dac_write_phase == 1)
        dac_latch.g = level;
      else {
        dac_latch.b = level;
        // The entry changes only with the third byte, so a half-written colour leaves the old one
        // in place.
        dac[dac_write_index] = dac_latch;
      }
      if (++dac_write_phase == 3) {
        dac_write_phase = 0;
        ++dac_write_index;
      }
      break;
    }
    case 0x3CE: gc_index = value & 0x0F; break;
    case 0x3CF:
      if (gc_index < gc.size()) {
        gc[gc_index] = value;
        layout_changed();
      }
      break;
    case 0x3D4: crtc_index = value & 0x7F; break;
    case 0x3D5:
      if (crtc_index >= crtc.size()) {
        extended_crtc_write(crtc_index, value, t);
        break;
      }
      // The protect bit of the vertical retrace end register locks the horizontal and vertical
      // timing, all but the line compare bit of the overflow register.
      if ((crtc[0x11] & 0x80) && crtc_index <= 7) {
        // With crtc[7] at 1Fh, a locked write of 00h gives 0Fh: only bit 4 follows the value.
        if (crtc_index == 7) crtc[7] = static_cast<uint8_t>((crtc[7] & ~0x10) | (value & 0x10));
        break;
      }
      // Stored first, because crtc_timing below reads the register array. While an SVGA mode is
      // active the value is kept but the raster is left alone.
      crtc[crtc_index] = value;
      if (crtc_index == 0x11 && !(value & 0x10)) retrace_pending = false;
      // The vertical timing: total, overflow, retrace start and end, display end.
      if ((crtc_index == 0x06 || crtc_index == 0x07 || (crtc_index >= 0x10 && crtc_index <= 0x12)) &&
          !svga.active() && raster.retime(t, crtc_timing(crtc.data())) && retimed)
        retimed();
      break;
    default: break;
  }
}

void Vga::extended_crtc_write(uint8_t index, uint8_t value, Nanos now) {
  extended_crtc[index & 0x7F] = value;
  if (!svga.active()) return;
  if (index == 0x6A) {
    // 2 MB in 64 KB steps gives 32 positions, so the mask is 31 and a value of 33 selects position
    // 1.
    svga.window = value & (Svga::kMemoryBytes / Svga::kWindowBytes - 1);
    registers_loaded(now);
  } else if (index == 0x69) {
    const uint32_t at = ((value & 0x1Fu) << 16 | crtc[0x0C] << 8 | crtc[0x0D]) * 4u;
    const uint32_t pitch = std::max<uint32_t>(svga.pitch, 1);
    svga.start_y = at / pitch;
    svga.start_x = (at % pitch) / svga.mode->bytes_per_pixel();
  }
}

uint8_t Vga::read_port(uint16_t port, Nanos now) {
  switch (port) {
    case 0x3C0: return static_cast<uint8_t>(attr_index | (palette_source ? 0x20 : 0));
    case 0x3C1:
      if (attr_index < 16) return attribute_palette[attr_index];
      switch (attr_index) {
        case 0x10: return attribute_mode;
        case 0x11: return overscan;
        case 0x12: return plane_enable;
        case 0x13: return pel_panning;
        case 0x14: return colour_select;
        default: return 0;
      }
    case 0x3C4: return seq_index;
    case 0x3C5: return seq_index < 5 ? seq[seq_index] : 0xFF;
    case 0x3C6: return dac_mask;
    case 0x3C7: return dac_reading ? 0x03 : 0x00;
    case 0x3C8: return dac_write_index;
    case 0x3C9: {
      const Rgb6& e = dac[dac_read_index];
      const uint8_t v = dac_read_phase == 0 ? e.r : dac_read_phase == 1 ? e.g : e.b;
      if (++dac_read_phase == 3) {
        dac_read_phase = 0;
        ++dac_read_index;
      }
      return v;
    }
    case 0x3C2: return static_cast<uint8_t>(0x70 | (retrace_pending ? 0x80 : 0));  // Input Status 0
    case 0x3CA: return 0x00;
    case 0x3CC: return misc_output;
    case 0x3CE: return gc_index;
    case 0x3CF: return gc_index < gc.size() ? gc[gc_index] : 0xFF;
    case 0x3D4: return crtc_index;
    case 0x3D5: return crtc_index < crtc.size() ? crtc[crtc_index] : extended_crtc[crtc_index & 0x7F];
    case 0x3DA: attr_flip = false; return raster.status_at(now);
    default: return 0xFF;
  }
}

// A fresh Raster runs the 70 Hz timing from time 0, so the answer ignores the mode this card has
// set.
uint8_t Vga::status_at(Nanos t) { return Raster{}.status_at(t); }

Nanos Vga::next_status_match(Nanos from, uint8_t mask, uint8_t want) {
  return Raster{}.next_status_match(from, mask, want);
}

bool Vga::retrace_interrupt() {
  // A retrace that finds the last one still pending raises nothing; pending drops when CRTC 11h is
  // written with bit 4 clear.
  if ((crtc[0x11] & 0x30) != 0x10 || retrace_pending) return false;
  retrace_pending = true;
  return true;
}

}  // namespace vpc
