// The FM chip: the AdLib's YM3812 (OPL2) on port 388h (address on write, status on read) and 389h
// (data), or the Sound Blaster 16's YMF262 (OPL3), which adds a second bank of registers (address
// at 38Ah, data at 38Bh), four-operator and stereo channels, and answers at the card's ports too
// (220h-223h, and 228h/229h for the first bank). The chip's own two timers and the status bits
// are modelled here, on virtual time, because a program finds the card by them; the sound comes
// from an emulator library, rendered in step with the register writes so that each note starts
// at the time it was written.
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
  enum class Kind { opl2, opl3 };

  // `sample_rate` is the rate of the samples render() gives; 0 makes a chip that is never heard,
  // whose registers and timers still work, so a program finds it all the same.
  explicit Opl(int sample_rate, Kind kind = Kind::opl2);
  ~Opl();
  Opl(const Opl&) = delete;
  Opl& operator=(const Opl&) = delete;

  void attach(PortBus& bus) {
    bus.claim(kAddressPort, kind_ == Kind::opl3 ? kAddressPort + 3 : kDataPort, this);
  }
  // The same chip at a sound card's ports: its four at `base`, and the first bank again at
  // base + 8.
  void attach_card(PortBus& bus, uint16_t base) {
    bus.claim(base, static_cast<uint16_t>(base + 3), this);
    bus.claim(static_cast<uint16_t>(base + 8), static_cast<uint16_t>(base + 9), this);
  }
  Kind kind() const { return kind_; }
  // The card's mixer sets the chip's output level for each side from time t on.
  void set_gain(Nanos t, double left, double right);
  void write_port(uint16_t port, uint8_t value, Nanos t) override;
  uint8_t read_port(uint16_t port, Nanos t) override;

  // Adds the chip's output for sample frames [first, first + frames) to interleaved stereo `mix`.
  // Frames are asked for in order; a frame asked for twice, or skipped, is not heard again.
  void mix_into(int64_t first, std::size_t frames, int32_t* mix) override;

  // Registers 000h-0FFh are the first bank, 100h-1FFh the second.
  uint8_t reg(uint16_t index) const { return regs_[index & 0x1FF]; }
  bool opl3_mode() const { return kind_ == Kind::opl3 && (regs_[0x105] & 1); }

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
  void write_register(uint16_t index, uint8_t value, Nanos t);
  void render_to(int64_t frame);
  bool keys_on() const;
  int64_t frame_of(Nanos t) const {
    return static_cast<int64_t>(static_cast<__int128>(t < 0 ? 0 : t) * sample_rate_ / kSecond);
  }

  int sample_rate_;
  Kind kind_;
  std::unique_ptr<OplSynth> synth_;
  std::array<uint8_t, 512> regs_{};
  uint16_t address_ = 0;
  int32_t gain_q16_[2] = {65536, 65536};
  bool quiet_ = true;  // nothing sounds: no key is on and the last samples made were silent
  ChipTimer timer1_{1}, timer2_{4};
  int64_t rendered_ = 0;       // frames made since power-on
  std::deque<int32_t> ready_;  // stereo frames made and not yet mixed, the last ending at rendered_
  std::vector<int16_t> scratch_;
};

}  // namespace vpc
