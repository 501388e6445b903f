#include "platform/devices/opl.h"

#include <algorithm>

#include "platform/devices/opl_synth.h"

namespace vpc {

namespace {

constexpr uint8_t kTestRegister = 0x01;
constexpr uint8_t kWaveformEnable = 0x20;  // in register 01h: E0h-F5h select waveforms, else sine
constexpr uint8_t kTimer1Count = 0x02;
constexpr uint8_t kTimer2Count = 0x03;
constexpr uint8_t kTimerControl = 0x04;
constexpr uint8_t kIrqReset = 0x80, kMaskTimer1 = 0x40, kMaskTimer2 = 0x20, kStartTimer2 = 0x02,
                  kStartTimer1 = 0x01;
constexpr uint8_t kStatusIrq = 0x80, kStatusTimer1 = 0x40, kStatusTimer2 = 0x20;
// An OPL2 reads 06h in the bits it does not use; an OPL3 reads 00h there, which is how programs
// tell the two apart.
constexpr uint8_t kOpl2IdleBits = 0x06;
// Samples made ahead of the mixer are dropped past this, should nobody take them.
constexpr std::size_t kMaxReadyFrames = 1 << 18;

bool is_waveform_register(uint8_t index) { return index >= 0xE0 && index <= 0xF5; }

}  // namespace

Opl::Opl(int sample_rate, Kind kind) : sample_rate_(sample_rate), kind_(kind) {
  if (sample_rate_ > 0) synth_ = std::make_unique<OplSynth>(sample_rate_);
}

Opl::~Opl() = default;

int64_t Opl::ticks_at(Nanos t) {
  return static_cast<int64_t>(static_cast<__int128>(t) * kChipHz / (kClocksPerTimerTick * kSecond));
}

// The overflows up to `tick` set the timer's flag unless it is masked; the count reloads from its
// preset each time.
void Opl::settle(ChipTimer& timer, int64_t tick) {
  if (!timer.running || timer.next_overflow > tick) return;
  if (!timer.masked) timer.flag = true;
  const int64_t period = (256 - timer.preset) * timer.ticks_per_count;
  timer.next_overflow += ((tick - timer.next_overflow) / period + 1) * period;
}

void Opl::write_port(uint16_t port, uint8_t value, Nanos t) {
  // Every place the chip answers at has its address port on a multiple of four.
  switch (port & 3) {
    case 0: address_ = value; break;
    case 2: address_ = kind_ == Kind::opl3 ? static_cast<uint16_t>(0x100 | value) : value; break;
    default: write_register(address_, value, t); break;
  }
}

uint8_t Opl::read_port(uint16_t port, Nanos t) {
  // The data ports cannot be read: the chip leaves the bus alone.
  if ((port & 3) != 0) return 0xFF;
  const int64_t tick = ticks_at(t);
  settle(timer1_, tick);
  settle(timer2_, tick);
  uint8_t status = kind_ == Kind::opl2 ? kOpl2IdleBits : 0;
  if (timer1_.flag) status |= kStatusTimer1;
  if (timer2_.flag) status |= kStatusTimer2;
  if (timer1_.flag || timer2_.flag) status |= kStatusIrq;
  return status;
}

void Opl::write_register(uint16_t index, uint8_t value, Nanos t) {
  if (index == kTimer1Count || index == kTimer2Count || index == kTimerControl) {
    const int64_t tick = ticks_at(t);
    settle(timer1_, tick);
    settle(timer2_, tick);
    regs_[index] = value;
    if (index == kTimer1Count) {
      timer1_.preset = value;  // taken at the next reload
    } else if (index == kTimer2Count) {
      timer2_.preset = value;
    } else if (value & kIrqReset) {
      // Resetting the flags ignores the other bits of the write.
      timer1_.flag = timer2_.flag = false;
    } else {
      timer1_.masked = value & kMaskTimer1;
      timer2_.masked = value & kMaskTimer2;
      for (auto [timer, start] : {std::pair{&timer1_, (value & kStartTimer1) != 0},
                                  std::pair{&timer2_, (value & kStartTimer2) != 0}}) {
        if (start && !timer->running) {
          // The preset is loaded and counts from the next tick of the chip's free-running
          // prescaler, so the first period is up to one tick short.
          const int64_t unit = timer->ticks_per_count;
          const int64_t next_tick = (tick / unit + 1) * unit;
          timer->next_overflow = next_tick + (255 - timer->preset) * unit;
        }
        timer->running = start;
      }
    }
    return;
  }
  // What was played up to now is made with the registers as they were.
  render_to(frame_of(t));
  const bool waveforms_were_enabled = regs_[kTestRegister] & kWaveformEnable;
  regs_[index] = value;
  if (!synth_) return;
  quiet_ = false;
  if (kind_ == Kind::opl3) {
    // The OPL3 has every waveform without the OPL2's enable bit.
    synth_->write(index, value);
    return;
  }
  const bool waveforms_enabled = regs_[kTestRegister] & kWaveformEnable;
  if (is_waveform_register(index)) {
    synth_->write(index, waveforms_enabled ? value : 0);
  } else {
    synth_->write(index, value);
  }
  if (index == kTestRegister && waveforms_enabled != waveforms_were_enabled) {
    for (int r = 0xE0; r <= 0xF5; ++r)
      synth_->write(static_cast<uint8_t>(r), waveforms_enabled ? regs_[static_cast<std::size_t>(r)] : 0);
  }
}

void Opl::set_gain(Nanos t, double left, double right) {
  render_to(frame_of(t));
  gain_q16_[0] = static_cast<int32_t>(left * 65536.0 + 0.5);
  gain_q16_[1] = static_cast<int32_t>(right * 65536.0 + 0.5);
}

bool Opl::keys_on() const {
  for (uint16_t bank : {0x000, 0x100}) {
    for (uint16_t r = 0xB0; r <= 0xB8; ++r)
      if (regs_[bank + r] & 0x20) return true;
  }
  // The rhythm section's instruments, in rhythm mode.
  return (regs_[0xBD] & 0x20) && (regs_[0xBD] & 0x1F);
}

void Opl::render_to(int64_t frame) {
  if (!synth_ || frame <= rendered_) return;
  const auto frames = static_cast<std::size_t>(frame - rendered_);
  scratch_.resize(frames * 2);
  if (quiet_) {
    // A chip known to be silent is not worked out sample by sample: most programs never
    // sound it, and the emulator would cost more than the rest of the machine.
    std::fill(scratch_.begin(), scratch_.end(), int16_t{0});
  } else {
    synth_->generate(scratch_.data(), frames);
    quiet_ = !keys_on() && std::all_of(scratch_.begin(), scratch_.end(), [](int16_t v) { return v == 0; });
  }
  // The OPL2 is a mono chip: the emulator's left channel is all of it.
  const std::size_t right = kind_ == Kind::opl2 ? 0 : 1;
  for (std::size_t i = 0; i < frames; ++i) {
    ready_.push_back(static_cast<int32_t>((int64_t{scratch_[2 * i]} * gain_q16_[0]) >> 16));
    ready_.push_back(static_cast<int32_t>((int64_t{scratch_[2 * i + right]} * gain_q16_[1]) >> 16));
  }
  rendered_ = frame;
  if (ready_.size() > 2 * kMaxReadyFrames) ready_.erase(ready_.begin(), ready_.end() - 2 * kMaxReadyFrames);
}

void Opl::mix_into(int64_t first, std::size_t frames, int32_t* mix) {
  if (!synth_) return;
  const int64_t end = first + static_cast<int64_t>(frames);
  render_to(end);
  int64_t at = rendered_ - static_cast<int64_t>(ready_.size() / 2);  // the frame at the front
  while (!ready_.empty() && at < first) {
    ready_.pop_front();
    ready_.pop_front();
    ++at;
  }
  for (; !ready_.empty() && at < end; ++at) {
    const auto i = static_cast<std::size_t>(at - first);
    mix[2 * i] += ready_.front();
    ready_.pop_front();
    mix[2 * i + 1] += ready_.front();
    ready_.pop_front();
  }
}

}  // namespace vpc
