// The AdLib: a YM3812 (OPL2) on port 388h (address on write, status on read) and 389h (data).
// The chip's own two timers and the status bits are modelled here, on virtual time, because a
// program finds the card by them; the sound comes from an emulator library, rendered in step with
// the register writes so that each note starts at the time it was written.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/devices/port_bus.h"
#include "platform/sound/sound_mix.h"

namespace vpc {

class OplSynth;

class Opl : public PortDevice, public SoundSource {
 public:
  static constexpr uint16_t kAddressPort = 0x388;
  static constexpr uint16_t kDataPort = 0x389;
  // The chip runs at 3.579545 MHz and makes a sample every 72 clocks; timer 1 counts every 4
  // samples (80.5 us), timer 2 every 16 (322 us).
  static constexpr int64_t kChipHz = 3'579'545;
  static constexpr int64_t kClocksPerTimerTick = 288;

  // `sample_rate` is the rate of the samples render() gives; 0 makes a chip that is never heard,
  // whose registers and timers still work, so a program finds it all the same.
  explicit Opl(int sample_rate);
  ~Opl();
  Opl(const Opl&) = delete;
  Opl& operator=(const Opl&) = delete;

  void attach(PortBus& bus) { bus.claim(kAddressPort, kDataPort, this); }
  void write_port(uint16_t port, uint8_t value, Nanos t) override;
  uint8_t read_port(uint16_t port, Nanos t) override;

  // Adds the chip's output for sample frames [first, first + frames) to interleaved stereo `mix`.
  // Frames are asked for in order; a frame asked for twice, or skipped, is not heard again.
  void mix_into(int64_t first, std::size_t frames, int32_t* mix) override;

  uint8_t reg(uint8_t index) const { return regs_[index]; }

 private:
  struct ChipTimer {
    int64_t ticks_per_count = 1;  // timer ticks per count: 1 for timer 1, 4 for timer 2
    uint8_t preset = 0;
    bool running = false;
    bool masked = false;
    bool flag = false;
    int64_t next_overflow = 0;  // timer tick at which the count next passes FFh
  };
  static int64_t ticks_at(Nanos t);
  static void settle(ChipTimer& timer, int64_t tick);
  void write_register(uint8_t index, uint8_t value, Nanos t);
  void render_to(int64_t frame);

  int sample_rate_;
  std::unique_ptr<OplSynth> synth_;
  std::array<uint8_t, 256> regs_{};
  uint8_t address_ = 0;
  ChipTimer timer1_{1}, timer2_{4};
  int64_t rendered_ = 0;       // frames made since power-on
  std::deque<int16_t> ready_;  // mono frames made and not yet mixed, the last ending at rendered_
  std::vector<int16_t> scratch_;
};

}  // namespace vpc
