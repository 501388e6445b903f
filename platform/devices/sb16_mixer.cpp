#include "platform/devices/sb16_mixer.h"

#include <cmath>

namespace vpc {

namespace {

constexpr uint8_t kReset = 0x00;
// The SB Pro's 4-bit stereo registers (left in the high nibble) and the pair of 5-bit SB16
// registers each stands for.
struct ProView {
  uint8_t pro;
  uint8_t left;
};
constexpr ProView kProViews[] = {{0x04, 0x32}, {0x22, 0x30}, {0x26, 0x34}, {0x28, 0x36}, {0x2E, 0x38}};

}  // namespace

void Sb16Mixer::power_on() {
  reset();
  // The card's set-up program leaves the output at full level when the machine starts; the
  // chip's own reset values (-14 dB) are what a program gets that resets the mixer itself.
  for (uint8_t r = 0x30; r <= 0x35; ++r) regs_[r] = 0xF8;
  regs_[kIrqSelect] = 0x04;  // IRQ 7
  regs_[kDmaSelect] = 0x22;  // DMA 1 and 5
}

void Sb16Mixer::reset() {
  const uint8_t irq = regs_[kIrqSelect], dma = regs_[kDmaSelect];
  regs_.fill(0);
  for (uint8_t r = 0x30; r <= 0x35; ++r) regs_[r] = 0xC0;
  regs_[0x3C] = 0x1F;
  regs_[0x3D] = 0x15;
  regs_[0x3E] = 0x0B;
  for (uint8_t r = 0x44; r <= 0x47; ++r) regs_[r] = 0x80;
  // The interrupt and DMA choices are the card's configuration, not the mixer's levels.
  regs_[kIrqSelect] = irq;
  regs_[kDmaSelect] = dma;
}

void Sb16Mixer::write(uint8_t value) {
  switch (index_) {
    case kReset: reset(); return;
    case kInterruptStatus: return;  // read only
    case kIrqSelect: regs_[index_] = value & 0x0F; return;
    case kDmaSelect: regs_[index_] = value & 0xEB; return;
    default: break;
  }
  for (const ProView& v : kProViews) {
    if (index_ == v.pro) {
      regs_[v.left] = static_cast<uint8_t>((value & 0xF0) | 0x08);
      regs_[v.left + 1] = static_cast<uint8_t>((value << 4) | 0x08);
      return;
    }
  }
  regs_[index_] = value;
}

uint8_t Sb16Mixer::read(uint8_t interrupts) const {
  if (index_ == kInterruptStatus) return static_cast<uint8_t>(interrupts & 0x03);
  for (const ProView& v : kProViews) {
    if (index_ == v.pro) return static_cast<uint8_t>((regs_[v.left] & 0xF0) | (regs_[v.left + 1] >> 4));
  }
  return regs_[index_];
}

double Sb16Mixer::level(int index) const {
  const int steps = regs_[static_cast<std::size_t>(index)] >> 3;  // 0-31, 2 dB each below full
  return steps == 0 ? 0.0 : std::pow(10.0, -(31 - steps) * 2.0 / 20.0);
}

int Sb16Mixer::irq() const {
  const uint8_t v = regs_[kIrqSelect];
  if (v & 0x01) return 2;
  if (v & 0x02) return 5;
  if (v & 0x04) return 7;
  if (v & 0x08) return 10;
  return -1;
}

int Sb16Mixer::dma8() const {
  const uint8_t v = regs_[kDmaSelect];
  for (int c : {0, 1, 3})
    if (v & (1 << c)) return c;
  return -1;
}

int Sb16Mixer::dma16() const {
  const uint8_t v = regs_[kDmaSelect];
  for (int c : {5, 6, 7})
    if (v & (1 << c)) return c;
  return -1;
}

}  // namespace vpc
