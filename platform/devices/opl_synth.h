// The FM chip's sound, from the emulator library: registers in (000h-1FFh), interleaved stereo
// samples out at a set rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vpc {

class OplSynth {
 public:
  explicit OplSynth(int sample_rate);
  ~OplSynth();
  OplSynth(const OplSynth&) = delete;
  OplSynth& operator=(const OplSynth&) = delete;

  void write(uint16_t reg, uint8_t value);
  void generate(int16_t* stereo, std::size_t frames);

 private:
  struct Chip;
  std::unique_ptr<Chip> chip_;
};

}  // namespace vpc
