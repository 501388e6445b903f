// The GF1's voices: each mixed sample takes every voice's sample at its place (between two
// samples, the straight line between them), at its volume and pan; then the voices move on
// through their samples and ramps, and those that reach an end loop, turn or stop, with their
// interrupt where it is enabled.
#include <array>
#include <cmath>

#include "platform/devices/gus.h"

namespace vpc {

namespace {

// The 12-bit logarithmic volume: the top 4 bits an octave, the low 8 a step within it.
const std::array<double, 4096>& volume_gains() {
  static const std::array<double, 4096> table = [] {
    std::array<double, 4096> g{};
    for (int v = 0; v < 4096; ++v)
      g[static_cast<std::size_t>(v)] = std::ldexp(256.0 + (v & 0xFF), (v >> 8) - 24);
    return g;
  }();
  return table;
}

// Pan 0 is hard left, 15 hard right, with the power kept even across.
const std::array<std::array<double, 2>, 16>& pan_gains() {
  static const std::array<std::array<double, 2>, 16> table = [] {
    std::array<std::array<double, 2>, 16> p{};
    for (int i = 0; i < 16; ++i) {
      const double a = i / 15.0 * 1.5707963267948966;
      p[static_cast<std::size_t>(i)] = {std::cos(a), std::sin(a)};
    }
    return p;
  }();
  return table;
}

}  // namespace

int16_t Gus::sample_at(const Voice& v, uint32_t address) const {
  address &= kDramBytes - 1;
  if (v.control & kSixteenBit) {
    // 16-bit samples are addressed in words within each 256 KB bank.
    const uint32_t at = (address & 0xC0000) | ((address & 0x1FFFF) << 1);
    return static_cast<int16_t>(dram_.get()[at] | dram_.get()[(at + 1) & (kDramBytes - 1)] << 8);
  }
  return static_cast<int16_t>(static_cast<int8_t>(dram_.get()[address]) * 256);
}

void Gus::mix_sample(Nanos t) {
  double left = 0, right = 0;
  const bool running = (reset_ & 0x01) != 0;
  if (running) {
    for (int n = 0; n < active_voices_; ++n) {
      Voice& v = voices_[static_cast<std::size_t>(n)];
      if (!(v.control & (kStopped | kStop))) {
        const uint32_t at = v.position >> 9;
        const int32_t s0 = sample_at(v, at), s1 = sample_at(v, at + 1);
        const double s = s0 + (s1 - s0) * static_cast<double>(v.position & 511) / 512.0;
        const double g = s * volume_gains()[v.volume >> 4];
        left += g * pan_gains()[v.pan][0];
        right += g * pan_gains()[v.pan][1];
      }
      if (step_voice(v)) voice_irq(n, 0x80);
      if (step_ramp(v)) voice_irq(n, 0x40);
    }
  }
  // The DAC is heard where the reset register enables it and the mix control leaves the output on.
  const bool heard = running && (reset_ & 0x02) && !(mix_control_ & 0x02);
  play(t, heard ? static_cast<int32_t>(left) : 0, heard ? static_cast<int32_t>(right) : 0,
       kSecond / mix_rate());
}

bool Gus::step_voice(Voice& v) {
  if (v.control & (kStopped | kStop)) return false;
  const int64_t step = v.frequency >> 1;
  int64_t pos = v.position;
  const int64_t start = v.start, end = v.end;
  bool boundary = false;
  if (v.control & kDecreasing) {
    pos -= step;
    if (pos <= start) {
      boundary = true;
      if (!(v.control & kLoop)) {
        pos = start;
        v.control |= kStopped;
      } else if (v.control & kBidirectional) {
        pos = start + (start - pos);
        v.control &= static_cast<uint8_t>(~kDecreasing);
      } else {
        pos = end - (start - pos);
      }
    }
  } else {
    pos += step;
    if (pos >= end) {
      boundary = true;
      if (!(v.control & kLoop)) {
        pos = end;
        v.control |= kStopped;
      } else if (v.control & kBidirectional) {
        pos = end - (pos - end);
        v.control |= kDecreasing;
      } else {
        pos = start + (pos - end);
      }
    }
  }
  v.position = static_cast<uint32_t>(std::max<int64_t>(pos, 0)) & 0x1FFFFFFF;
  if (boundary && (v.control & kIrqEnable)) {
    v.control |= kIrqPending;
    return true;
  }
  return false;
}

bool Gus::step_ramp(Voice& v) {
  if ((v.volume_control & (kStopped | kStop)) || !(v.ramp_rate & 0x3F)) return false;
  if (++v.ramp_counter < (1u << (3 * (v.ramp_rate >> 6)))) return false;
  v.ramp_counter = 0;
  const int inc = v.ramp_rate & 0x3F;
  const int low = v.ramp_start << 4, high = v.ramp_end << 4;
  int vol = v.volume >> 4;
  bool boundary = false;
  if (v.volume_control & kDecreasing) {
    vol -= inc;
    if (vol <= low) {
      boundary = true;
      if (!(v.volume_control & kLoop)) {
        vol = low;
        v.volume_control |= kStopped;
      } else if (v.volume_control & kBidirectional) {
        vol = low;
        v.volume_control &= static_cast<uint8_t>(~kDecreasing);
      } else {
        vol = high;
      }
    }
  } else {
    vol += inc;
    if (vol >= high) {
      boundary = true;
      if (!(v.volume_control & kLoop)) {
        vol = high;
        v.volume_control |= kStopped;
      } else if (v.volume_control & kBidirectional) {
        vol = high;
        v.volume_control |= kDecreasing;
      } else {
        vol = low;
      }
    }
  }
  v.volume = static_cast<uint16_t>(std::clamp(vol, 0, 4095) << 4);
  if (boundary && (v.volume_control & kIrqEnable)) {
    v.volume_control |= kIrqPending;
    return true;
  }
  return false;
}

}  // namespace vpc
