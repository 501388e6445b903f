// The Sound Blaster 16's mixer chip, reached through an index (base + 4) and data (base + 5)
// port: the volumes of the master output, the DSP's voice and the FM chip as 5-bit levels per
// side in 2 dB steps (30h-35h, with the older 4-bit registers 04h, 22h and 26h as a view of
// them), the SB Pro's stereo switch (0Eh), and the card's IRQ and DMA choices (80h, 81h) with
// the interrupt status (82h).
#pragma once

#include <array>
#include <cstdint>

namespace vpc {

class Sb16Mixer {
 public:
  static constexpr uint8_t kIrqSelect = 0x80, kDmaSelect = 0x81, kInterruptStatus = 0x82;

  Sb16Mixer() { power_on(); }

  void select(uint8_t index) { index_ = index; }
  uint8_t selected() const { return index_; }
  void write(uint8_t value);
  // `interrupts` is what the DSP has pending: bit 0 the 8-bit, bit 1 the 16-bit interrupt.
  uint8_t read(uint8_t interrupts) const;

  // The gain of each side as a factor of full scale.
  double master(int side) const { return level(0x30 + side); }
  double voice(int side) const { return level(0x32 + side); }
  double fm(int side) const { return level(0x34 + side); }
  // SB Pro output: the 8-bit transfers of the older commands play interleaved stereo.
  bool pro_stereo() const { return (regs_[0x0E] & 0x02) != 0; }
  // The chosen interrupt line (2, 5, 7 or 10) and DMA channels; -1 when none is chosen.
  int irq() const;
  int dma8() const;
  int dma16() const;

  uint8_t reg(uint8_t index) const { return regs_[index]; }

 private:
  void power_on();
  void reset();
  double level(int index) const;

  std::array<uint8_t, 256> regs_{};
  uint8_t index_ = 0;
};

}  // namespace vpc
