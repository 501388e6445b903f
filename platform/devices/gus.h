// The Gravis UltraSound at 240h: the GF1 synthesiser's 32 voices playing 8- and 16-bit samples
// from 1 MB of its own DRAM (loaded by poke through 347h or by DMA), with loops, bidirectional
// loops, volume ramps and pan; its two timers; and its interrupt with the sources behind it (the
// timers, the voices' wave and ramp interrupts in a queue, the DMA's end). Registers are reached
// through the voice select (342h), the register select (343h) and the data ports (344h/345h).
// The chip mixes its active voices at 617,400 / voices samples a second (44.1 kHz with 14
// voices), worked out in step with virtual time whenever anything may have changed.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/devices/dma.h"
#include "platform/devices/port_bus.h"
#include "platform/devices/sb16.h"
#include "platform/scheduler.h"
#include "platform/sound/sample_stream.h"

namespace vpc {

class Gus : public PortDevice, public DmaDevice, public SampleStream {
 public:
  static constexpr uint16_t kBase = 0x240;
  static constexpr uint32_t kDramBytes = 1 << 20;
  static constexpr int kVoices = 32;
  static constexpr int64_t kMixHzTimesVoices = 617'400;

  struct Wiring {
    Dma* dma = nullptr;
    Scheduler* scheduler = nullptr;
    std::function<void(int irq)> raise_irq;
    std::function<void(const TraceEvent&)> trace;
  };

  // Voice control (00h) and volume control (0Dh) bits.
  static constexpr uint8_t kStopped = 0x01, kStop = 0x02, kSixteenBit = 0x04, kLoop = 0x08,
                           kBidirectional = 0x10, kIrqEnable = 0x20, kDecreasing = 0x40, kIrqPending = 0x80;

  struct Voice {
    uint8_t control = kStopped | kStop;
    uint16_t frequency = 0;  // 01h: the step through the sample, 1024 a sample a mixed sample
    uint32_t start = 0, end = 0, position = 0;  // in 1/512 of a sample
    uint8_t ramp_rate = 0, ramp_start = 0, ramp_end = 0;
    uint16_t volume = 0;  // 09h: the 12-bit level in bits 15-4
    uint8_t volume_control = kStopped | kStop;
    uint8_t pan = 7;
    uint32_t ramp_counter = 0;  // mixed samples since the ramp last stepped
  };

  explicit Gus(Wiring wiring);
  void attach(PortBus& bus);

  uint8_t read_port(uint16_t port, Nanos t) override;
  void write_port(uint16_t port, uint8_t value, Nanos t) override;
  void catch_up(Nanos t) override;
  void make_until(Nanos t) override { catch_up(t); }

  const Voice& voice(int n) const { return voices_[n & 31]; }
  int active_voices() const { return active_voices_; }
  int64_t mix_rate() const { return kMixHzTimesVoices / active_voices_; }
  const uint8_t* dram() const { return dram_.get(); }
  int irq() const;
  uint8_t status() const;  // the interrupt status register (2X6)
  int dma_channel() const;
  StateFields state() const;

 private:
  struct Timer {
    uint8_t count = 0;
    bool running = false, masked = false, expired = false;
    Nanos next = kNever;
  };
  void write_register(uint8_t value_high, Nanos t);
  void write_voice_register(Voice& v, uint8_t reg, uint16_t value, Nanos t);
  void write_global_register(uint8_t reg, uint16_t value, Nanos t);
  uint16_t read_register(Nanos t);
  void reset_chip(Nanos t);
  void timer_control(uint8_t value, Nanos t);
  void timers_until(Nanos t);
  void run_dma(Nanos t);
  void start_dma(Nanos t);
  void mix_sample(Nanos t);
  bool step_voice(Voice& v);
  bool step_ramp(Voice& v);
  void voice_irq(int n, uint8_t which);
  void raise(uint8_t source);
  void schedule_next(Nanos t);
  Nanos sample_time(int64_t sample) const;
  int16_t sample_at(const Voice& v, uint32_t address) const;
  bool is_16bit_register(uint8_t reg) const;

  Wiring wiring_;
  // Zeroed by calloc: a block this large comes fresh from the system, so a machine whose
  // programs never load the GUS never touches its pages.
  struct FreeDram {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeDram> dram_{static_cast<uint8_t*>(std::calloc(kDramBytes, 1))};
  std::array<Voice, kVoices> voices_{};
  int active_voices_ = 14;
  uint8_t voice_select_ = 0, register_select_ = 0, data_low_ = 0;
  uint8_t mix_control_ = 0x08, irq_control_ = 0x02, dma_control_register_ = 0x02;  // IRQ 5, DMA 3
  uint8_t reset_ = 0x07;        // 4Ch: running, output on, interrupts on
  uint8_t dma_control_ = 0;     // 41h
  uint16_t dma_address_ = 0;    // 42h
  uint32_t dram_address_ = 0;   // 43h/44h
  uint8_t timer_enable_ = 0;    // 45h
  uint8_t adlib_register_ = 0;  // 248h
  Timer timers_[2];
  uint8_t irq_status_ = 0;  // 246h
  bool dma_irq_ = false;
  std::deque<uint8_t> voice_irqs_;  // voices waiting to be read from 8Fh, with their kinds
  // The mixer's clock: samples mixed since `anchor_`, at mix_rate().
  Nanos anchor_ = 0;
  int64_t mixed_ = 0;
  // The DMA: bytes moved since it started, at its rate.
  Nanos dma_anchor_ = 0;
  int64_t dma_moved_ = 0;
  uint32_t dma_target_ = 0;
};

}  // namespace vpc
