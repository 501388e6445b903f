#include "platform/devices/opl_synth.h"

#include <algorithm>
#include <vector>

#ifdef ARTPACK_HAVE_ADPLUG
#include <adplug/nemuopl.h>
#endif

namespace vpc {

#ifdef ARTPACK_HAVE_ADPLUG

// The die-level emulator: bit-exact to the chip, run in its OPL2-compatible mode (the OPL3 mode
// register is never written through port 388h/389h).
struct OplSynth::Chip {
  explicit Chip(int rate) : emulator(rate) { emulator.init(); }
  CNemuopl emulator;
  std::vector<short> stereo;
};

OplSynth::OplSynth(int sample_rate) : chip_(std::make_unique<Chip>(sample_rate)) {}
OplSynth::~OplSynth() = default;

void OplSynth::write(uint8_t reg, uint8_t value) { chip_->emulator.write(reg, value); }

void OplSynth::generate(int16_t* mono, std::size_t frames) {
  if (frames == 0) return;
  chip_->stereo.resize(frames * 2);
  chip_->emulator.update(chip_->stereo.data(), static_cast<int>(frames));
  // The OPL2 is a mono chip; the emulator's two channels carry the same signal a sample apart.
  for (std::size_t i = 0; i < frames; ++i) mono[i] = chip_->stereo[2 * i];
}

#else

// Built without the emulator library: the chip's registers and timers work, and it is silent.
struct OplSynth::Chip {};
OplSynth::OplSynth(int) {}
OplSynth::~OplSynth() = default;
void OplSynth::write(uint8_t, uint8_t) {}
void OplSynth::generate(int16_t* mono, std::size_t frames) { std::fill(mono, mono + frames, int16_t{0}); }

#endif

}  // namespace vpc
