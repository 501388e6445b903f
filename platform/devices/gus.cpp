/*
 * Emulates a wavetable sound card's ports, registers, timers, DMA and interrupts against the
 * guest's clock. Nothing runs in the background: each port access, and the scheduler's event,
 * first calls catch_up, which brings timers, DMA and mixed samples to the given time. A port write
 * or that event then calls schedule_next to book the next moment that may raise an interrupt.
 * Register access is indirect: a program selects a voice and a register number, then moves data
 * through two ports. Sample time is counted from an anchor, which moves whenever the mixing rate
 * changes or the chip is reset.
 */
#include "platform/devices/gus.h"

#include <algorithm>
#include <new>

#include "platform/program.h"

namespace vpc {

namespace {

// Ports from the base (240h): 2X0 mix control, 2X6 interrupt status, 2X8/2X9 the timers' AdLib-
// style control, 2XB the interrupt and DMA choices; from base + 100h (340h) the GF1's own.
constexpr uint16_t kMixControl = 0x000, kIrqStatus = 0x006, kTimerControl = 0x008, kTimerData = 0x009,
                   kIrqDmaControl = 0x00B, kRegisterControls = 0x00F, kVoiceSelect = 0x102,
                   kRegisterSelect = 0x103, kDataLow = 0x104, kDataHigh = 0x105, kDramData = 0x107;

// Interrupt status bits (2X6).
constexpr uint8_t kTimer1Irq = 0x04, kTimer2Irq = 0x08, kWaveIrq = 0x20, kRampIrq = 0x40, kDmaIrq = 0x80;
// Kinds in the voice interrupt queue.
constexpr uint8_t kQueuedWave = 0x80, kQueuedRamp = 0x40;

// Nanoseconds per tick of timer 1 and timer 2. The timers count up to 256, so a count of 6 on
// timer 1 gives 250 ticks, or 20 ms.
constexpr Nanos kTimerTick[2] = {80'000, 320'000};
constexpr int64_t kDmaRate[4] = {650'000, 325'000, 216'667, 162'500};  // bytes a second, by 41h bits 3-4

}  // namespace

// The scheduler's callback keeps `this`, so the object must stay at its address for as long as the
// event can fire. Each event books its successor, which keeps the chain going without any port
// access.
Gus::Gus(Wiring wiring) : wiring_(std::move(wiring)) {
  if (!dram_) throw std::bad_alloc();
  if (wiring_.scheduler)
    wiring_.scheduler->on(Event::gus, [this](Nanos due) {
      catch_up(due);
      schedule_next(due);
    });
}

void Gus::attach(PortBus& bus) {
  for (uint16_t p : {kMixControl, kIrqStatus, kTimerControl, kTimerData, kIrqDmaControl, kRegisterControls})
    bus.claim(static_cast<uint16_t>(kBase + p), this);
  bus.claim(kBase + kVoiceSelect, kBase + kDramData, this);
}

// The low three bits written to the interrupt choice pick the line; choice 0 means no line and
// gives -1.
int Gus::irq() const {
  static constexpr int kLines[8] = {-1, 2, 5, 3, 7, 11, 12, 15};
  return kLines[irq_control_ & 7];
}

// As with the interrupt line, -1 means no channel. Results of 4 and up are word channels, which is
// why the DMA code tests `ch >= 4` for its unit size.
int Gus::dma_channel() const {
  static constexpr int kChannels[8] = {-1, 1, 3, 5, 6, 7, -1, -1};
  return kChannels[dma_control_register_ & 7];
}

// The time is rounded up so that catch_up, which rounds down, counts the sample as due at exactly
// that time. At 44,100 samples a second, sample 1 falls at 22,675.7 ns: 22,676 gives one due
// sample, while 22,675 would give none and the event would come too early. The 128-bit product
// keeps long runs from overflowing.
Nanos Gus::sample_time(int64_t sample) const {
  const int64_t rate = mix_rate();
  return anchor_ + static_cast<Nanos>((static_cast<__int128>(sample) * kSecond + rate - 1) / rate);
}

// Voice registers are read at their write number plus 80h, so the top bit is dropped for them: 0Ah
// and 8Ah are the same position register. 42h and 43h have one number for both directions and are
// compared whole.
bool Gus::is_16bit_register(uint8_t reg) const {
  const uint8_t r = reg & 0x7F;
  return (r >= 0x01 && r <= 0x05) || (r >= 0x09 && r <= 0x0B) || reg == 0x42 || reg == 0x43;
}

uint8_t Gus::status() const {
  // The voices' bits say whether any voice's interrupt waits in the queue.
  uint8_t s = irq_status_ & (kTimer1Irq | kTimer2Irq | kDmaIrq);
  for (uint8_t q : voice_irqs_) {
    if (q & kQueuedWave) s |= kWaveIrq;
    if (q & kQueuedRamp) s |= kRampIrq;
  }
  return s;
}

// ---- ports ----------------------------------------------------------------------------------

uint8_t Gus::read_port(uint16_t port, Nanos t) {
  // Brings the card to time t first, so that flags, positions and the interrupt queue are those of
  // the moment of the read.
  catch_up(t);
  switch (port - kBase) {
    case kIrqStatus: return status();
    case kTimerControl: {
      uint8_t s = 0;
      // A masked timer's expiry stays recorded but is not shown. Bit 7 is set when either visible
      // flag is, so timer 1 alone reads as C0h.
      if (timers_[0].expired && !timers_[0].masked) s |= 0x40;
      if (timers_[1].expired && !timers_[1].masked) s |= 0x20;
      return s ? static_cast<uint8_t>(s | 0x80) : 0;
    }
    case kVoiceSelect: return voice_select_;
    case kRegisterSelect: return register_select_;
    // Each data port performs a complete register read. For 8Fh and 41h, whose reads have side
    // effects, a read at either port answers the interrupt.
    case kDataLow: return static_cast<uint8_t>(read_register(t));
    case kDataHigh: {
      const uint16_t v = read_register(t);
      return is_16bit_register(register_select_) ? static_cast<uint8_t>(v >> 8) : static_cast<uint8_t>(v);
    }
    // The address does not advance by itself; the program sets it through 43h and 44h for each
    // byte. The mask wraps it inside the DRAM and needs kDramBytes to be a power of two.
    case kDramData: return dram_.get()[dram_address_ & (kDramBytes - 1)];
    default: return 0xFF;
  }
}

void Gus::write_port(uint16_t port, uint8_t value, Nanos t) {
  // Time up to t must pass under the old register values before the write changes them.
  catch_up(t);
  switch (port - kBase) {
    case kMixControl: mix_control_ = value; break;
    case kIrqDmaControl:
      // Bit 6 of the mix control says which of the two the port writes.
      if (mix_control_ & 0x40) {
        irq_control_ = value;
      } else {
        dma_control_register_ = value;
      }
      break;
    case kTimerControl: adlib_register_ = value; break;
    case kTimerData:
      // Only register 4 of the AdLib-style pair has an effect here; data for another index is
      // dropped.
      if (adlib_register_ == 0x04) timer_control(value, t);
      break;
    case kVoiceSelect: voice_select_ = value & 31; break;
    case kRegisterSelect: register_select_ = value; break;
    case kDataLow: data_low_ = value; break;
    case kDataHigh: write_register(value, t); break;
    case kDramData: dram_.get()[dram_address_ & (kDramBytes - 1)] = value; break;
    default: break;
  }
  // Almost any write can move the next interrupt nearer or further away, so the event is booked
  // again after each one.
  schedule_next(t);
}

// ---- registers ------------------------------------------------------------------------------

void Gus::write_register(uint8_t high, Nanos t) {
  const uint8_t reg = register_select_;
  // A 16-bit register takes its low byte from 3X4 first; an 8-bit one takes 3X5 alone.
  const uint16_t value = is_16bit_register(reg) ? static_cast<uint16_t>(high << 8 | data_low_) : high;
  if (reg < 0x10) {
    write_voice_register(voices_[voice_select_], reg, value, t);
  } else {
    write_global_register(reg, value, t);
  }
}

void Gus::write_voice_register(Voice& v, uint8_t reg, uint16_t value, Nanos t) {
  // Addresses are kept as one 29-bit number, written in two halves that leave each other alone:
  // 1234h to 02h and 5678h to 03h make the start 12345678h.
  const auto high_part = [](uint32_t& a, uint16_t hi) {
    a = (a & 0xFFFF) | static_cast<uint32_t>(hi & 0x1FFF) << 16;
  };
  const auto low_part = [](uint32_t& a, uint16_t lo) { a = (a & ~0xFFFFu) | lo; };
  switch (reg) {
    case 0x00: {
      // Writing the pending bit does not make an interrupt; a cleared enable drops one.
      v.control = static_cast<uint8_t>((value & 0x7F) | (v.control & kIrqPending & value));
      if (v.control & kStop) v.control |= kStopped;
      break;
    }
    case 0x01: v.frequency = value; break;
    case 0x02: high_part(v.start, value); break;
    case 0x03: low_part(v.start, value); break;
    case 0x04: high_part(v.end, value); break;
    case 0x05: low_part(v.end, value); break;
    case 0x06: v.ramp_rate = static_cast<uint8_t>(value); break;
    case 0x07: v.ramp_start = static_cast<uint8_t>(value); break;
    case 0x08: v.ramp_end = static_cast<uint8_t>(value); break;
    case 0x09: v.volume = value; break;
    case 0x0A: high_part(v.position, value); break;
    case 0x0B: low_part(v.position, value); break;
    case 0x0C: v.pan = value & 0x0F; break;
    case 0x0D:
      v.volume_control = static_cast<uint8_t>((value & 0x7F) | (v.volume_control & kIrqPending & value));
      if (v.volume_control & kStop) v.volume_control |= kStopped;
      // Any write to the volume control starts the ramp's sample divider afresh.
      v.ramp_counter = 0;
      break;
    case 0x0E: {
      // The mixer's rate follows the number of active voices from now on.
      const int voices = std::clamp((value & 31) + 1, 14, 32);
      if (voices != active_voices_) {
        // The order matters: the anchor must move to the last mixed sample while the old rate and
        // count still hold. Changing the voice count first would place the samples already mixed
        // at wrong times, and so shift all later ones.
        anchor_ = sample_time(mixed_);
        mixed_ = 0;
        active_voices_ = voices;
        (void)t;
      }
      break;
    }
    default: break;
  }
}

void Gus::write_global_register(uint8_t reg, uint16_t value, Nanos t) {
  switch (reg) {
    case 0x41:
      dma_control_ = static_cast<uint8_t>(value);
      // Each write with bit 0 set begins a new transfer from the current DMA address, even if one
      // was under way.
      if (value & 0x01) start_dma(t);
      break;
    case 0x42: dma_address_ = value; break;
    // 43h and 44h together make a 20-bit address; each keeps the other's bits.
    case 0x43: dram_address_ = (dram_address_ & 0xF0000) | value; break;
    case 0x44: dram_address_ = (dram_address_ & 0x0FFFF) | static_cast<uint32_t>(value & 0x0F) << 16; break;
    case 0x45:
      timer_enable_ = static_cast<uint8_t>(value);
      // A timer's interrupt is answered by taking its enable away.
      if (!(value & 0x04)) irq_status_ &= static_cast<uint8_t>(~kTimer1Irq);
      if (!(value & 0x08)) irq_status_ &= static_cast<uint8_t>(~kTimer2Irq);
      break;
    case 0x46: timers_[0].count = static_cast<uint8_t>(value); break;
    case 0x47: timers_[1].count = static_cast<uint8_t>(value); break;
    case 0x4C:
      // Bit 0 written as zero resets the chip. reset_chip leaves `reset_` alone, so the new value
      // is stored after it.
      if (!(value & 0x01)) reset_chip(t);
      reset_ = static_cast<uint8_t>(value);
      break;
    default: break;
  }
}

uint16_t Gus::read_register(Nanos) {
  const uint8_t reg = register_select_;
  const Voice& v = voices_[voice_select_];
  const auto high_part = [](uint32_t a) { return static_cast<uint16_t>((a >> 16) & 0x1FFF); };
  const auto low_part = [](uint32_t a) { return static_cast<uint16_t>(a); };
  switch (reg) {
    case 0x80: return v.control;
    case 0x81: return v.frequency;
    case 0x82: return high_part(v.start);
    case 0x83: return low_part(v.start);
    case 0x84: return high_part(v.end);
    case 0x85: return low_part(v.end);
    case 0x86: return v.ramp_rate;
    case 0x87: return v.ramp_start;
    case 0x88: return v.ramp_end;
    case 0x89: return v.volume;
    case 0x8A: return high_part(v.position);
    case 0x8B: return low_part(v.position);
    case 0x8C: return v.pan;
    case 0x8D: return v.volume_control;
    // The voice count comes back less one with the top two bits set: 14 voices read as CDh.
    case 0x8E: return static_cast<uint16_t>(0xC0 | (active_voices_ - 1));
    case 0x8F: {
      // The voice first in the queue, its kinds as cleared bits; reading takes it out.
      if (voice_irqs_.empty()) return 0xE0;
      const uint8_t q = voice_irqs_.front();
      voice_irqs_.pop_front();
      Voice& w = voices_[q & 31];
      if (q & kQueuedWave) w.control &= static_cast<uint8_t>(~kIrqPending);
      if (q & kQueuedRamp) w.volume_control &= static_cast<uint8_t>(~kIrqPending);
      // The kind bits are inverted, so voice 5 with only a wave interrupt reads as 65h. A voice
      // waiting for both kinds gives A both bits clear and leaves the queue in one read.
      return static_cast<uint16_t>(0x20 | (q & 31) | (q & kQueuedWave ? 0 : 0x80) |
                                   (q & kQueuedRamp ? 0 : 0x40));
    }
    case 0x41: {
      // Bit 6 tells that the DMA's end made the interrupt; reading answers it.
      const uint8_t r = static_cast<uint8_t>((dma_control_ & ~0x40) | (dma_irq_ ? 0x40 : 0));
      dma_irq_ = false;
      irq_status_ &= static_cast<uint8_t>(~kDmaIrq);
      return r;
    }
    case 0x42: return dma_address_;
    case 0x43: return static_cast<uint16_t>(dram_address_);
    case 0x44: return static_cast<uint16_t>(dram_address_ >> 16);
    case 0x45: return timer_enable_;
    case 0x4C: return reset_;
    default: return 0xFF;
  }
}

// The interrupt and DMA choices, the selected voice and register, and the DRAM address also keep
// their values. The sample clock restarts at t with 14 voices.
void Gus::reset_chip(Nanos t) {
  // Every voice stopped, no interrupt waiting, the timers and DMA still; the DRAM keeps its bytes.
  for (Voice& v : voices_) v = Voice{};
  voice_irqs_.clear();
  irq_status_ = 0;
  dma_irq_ = false;
  dma_control_ = 0;
  timer_enable_ = 0;
  for (Timer& tm : timers_) tm = Timer{};
  anchor_ = t;
  mixed_ = 0;
  active_voices_ = 14;
  play(t, 0, 0, 0);
}

// ---- interrupts and timers ------------------------------------------------------------------

void Gus::raise(uint8_t source) {
  irq_status_ |= source;
  if ((reset_ & 0x04) && wiring_.raise_irq) wiring_.raise_irq(irq());
}

// A voice has at most one entry in the queue: a second interrupt is merged into the waiting one by
// adding its kind bit, without changing the voice's place.
void Gus::voice_irq(int n, uint8_t which) {
  for (uint8_t& q : voice_irqs_) {
    if ((q & 31) == n) {
      q |= which;
      raise(which == kQueuedWave ? kWaveIrq : kRampIrq);
      return;
    }
  }
  voice_irqs_.push_back(static_cast<uint8_t>(n | which));
  raise(which == kQueuedWave ? kWaveIrq : kRampIrq);
}

void Gus::timer_control(uint8_t value, Nanos t) {
  // With bit 7 set the write only clears the expiry flags; the other bits are ignored and the
  // timers run on.
  if (value & 0x80) {
    for (Timer& tm : timers_) tm.expired = false;
    return;
  }
  timers_[0].masked = value & 0x40;
  timers_[1].masked = value & 0x20;
  for (int i = 0; i < 2; ++i) {
    Timer& tm = timers_[i];
    const bool start = value & (1 << i);
    // A timer that is already running keeps its phase when the start bit is written again.
    if (start && !tm.running) tm.next = t + (256 - tm.count) * kTimerTick[i];
    if (!start) tm.next = kNever;
    tm.running = start;
  }
}

void Gus::timers_until(Nanos t) {
  for (int i = 0; i < 2; ++i) {
    Timer& tm = timers_[i];
    // Late calls make up every missed period. The loop ends because a count is at most 255, so
    // each period lasts at least one tick. A changed count takes effect from the next period.
    while (tm.running && tm.next <= t) {
      tm.expired = true;
      if (timer_enable_ & (i == 0 ? 0x04 : 0x08)) raise(i == 0 ? kTimer1Irq : kTimer2Irq);
      tm.next += (256 - tm.count) * kTimerTick[i];
    }
  }
}

// ---- DMA ------------------------------------------------------------------------------------

void Gus::start_dma(Nanos t) {
  const int ch = dma_channel();
  if (ch < 0 || !wiring_.dma) return;
  wiring_.dma->connect(ch, this);
  const uint32_t a = static_cast<uint32_t>(dma_address_) << 4;
  // A 16-bit channel's address counts words within each 256 KB bank.
  dma_target_ = ch >= 4 ? (a & 0xC0000) | ((a & 0x1FFFF) << 1) : a & (kDramBytes - 1);
  dma_anchor_ = t;
  dma_moved_ = 0;
  if (wiring_.trace)
    wiring_.trace(
        {t,
         "gus",
         {{"transfer", std::string("dma start")}, {"channel", int64_t{ch}}, {"dram", int64_t{dma_target_}}}});
}

void Gus::run_dma(Nanos t) {
  if (!(dma_control_ & 0x01) || !wiring_.dma || t <= dma_anchor_) return;
  const int ch = dma_channel();
  const int unit = ch >= 4 ? 2 : 1;
  const int64_t rate = kDmaRate[(dma_control_ >> 3) & 3];
  // The bytes due are worked out from the start of the transfer, not from the last call, so
  // rounding does not build up however often this runs.
  const int64_t due = static_cast<int64_t>(static_cast<__int128>(t - dma_anchor_) * rate / kSecond);
  uint8_t bytes[256];
  while (dma_moved_ + unit <= due) {
    // Half the buffer's size in units fits either width: 128 words fill the 256 bytes.
    const auto units =
        static_cast<std::size_t>(std::min<int64_t>((due - dma_moved_) / unit, sizeof bytes / 2));
    const std::size_t got = wiring_.dma->read(ch, bytes, units, t);
    for (std::size_t i = 0; i < got * static_cast<std::size_t>(unit); ++i) {
      uint8_t b = bytes[i];
      // The card can turn unsigned samples into its signed ones on the way: the top bit of each
      // byte, or of each word's high byte.
      if ((dma_control_ & 0x40) && (!(dma_control_ & 0x80) || (i & 1))) b ^= 0x80;
      dram_.get()[(dma_target_ + static_cast<uint32_t>(dma_moved_) + static_cast<uint32_t>(i)) &
                  (kDramBytes - 1)] = b;
    }
    dma_moved_ += static_cast<int64_t>(got) * unit;
    // Fewer units than asked for means that the channel stopped or is not ready; trying again at
    // the same time would loop forever.
    if (got < units) break;
  }
  // Requiring some bytes to have moved keeps a transfer waiting if the card was started before the
  // program unmasked the channel. An auto-initialised channel stays ready at its terminal count,
  // so it does not end here.
  if (dma_moved_ > 0 && !wiring_.dma->ready(ch)) {
    // The controller reached its terminal count: the transfer is over.
    dma_control_ &= static_cast<uint8_t>(~0x01);
    if (wiring_.trace)
      wiring_.trace({t, "gus", {{"transfer", std::string("dma end")}, {"bytes", int64_t{dma_moved_}}}});
    if (dma_control_ & 0x20) {
      dma_irq_ = true;
      raise(kDmaIrq);
    }
  }
}

// ---- time -----------------------------------------------------------------------------------

void Gus::catch_up(Nanos t) {
  timers_until(t);
  run_dma(t);
  if (t <= anchor_) return;
  const auto due = static_cast<int64_t>(static_cast<__int128>(t - anchor_) * mix_rate() / kSecond);
  while (mixed_ < due) {
    // The count goes up first, so sample n is mixed with the time sample_time(n) gives for it.
    ++mixed_;
    mix_sample(sample_time(mixed_));
  }
}

void Gus::schedule_next(Nanos t) {
  if (!wiring_.scheduler) return;
  Nanos next = kNever;
  for (const Timer& tm : timers_)
    if (tm.running && (timer_enable_ & 0x0C)) next = std::min(next, tm.next);
  if ((dma_control_ & 0x01) && wiring_.dma && dma_channel() >= 0) {
    const Dma::Channel& c = wiring_.dma->channel(dma_channel());
    const int64_t left = (int64_t{c.count} + 1) * (dma_channel() >= 4 ? 2 : 1);
    const int64_t rate = kDmaRate[(dma_control_ >> 3) & 3];
    // The added nanosecond makes up for the division rounding down. 4,096 bytes at 650,000 a
    // second end at 6,301,538.46 ns; the event at 6,301,539 finds all of them due.
    next = std::min(next, dma_anchor_ + static_cast<Nanos>((dma_moved_ + left) * kSecond / rate) + 1);
  }
  // The first voice to reach the end of its sample or ramp with its interrupt enabled.
  int64_t samples = INT64_MAX;
  for (const Voice& v : voices_) {
    // A frequency below 2 would give a step of zero, which never arrives and cannot be divided by.
    if ((v.control & kIrqEnable) && !(v.control & (kStopped | kStop)) && v.frequency >= 2) {
      const int64_t step = v.frequency >> 1;
      const int64_t span =
          v.control & kDecreasing ? int64_t{v.position} - v.start : int64_t{v.end} - v.position;
      // From position 0 to end 1000 with a step of 512 this gives 1000 / 512 + 1 = 2 samples. A
      // voice already past its end counts as one sample away.
      samples = std::min(samples, std::max<int64_t>(span, 0) / step + 1);
    }
    if ((v.volume_control & kIrqEnable) && !(v.volume_control & (kStopped | kStop)) && (v.ramp_rate & 0x3F)) {
      const int64_t vol = v.volume >> 4;
      const int64_t span =
          v.volume_control & kDecreasing ? vol - (v.ramp_start << 4) : (v.ramp_end << 4) - vol;
      // The top two bits of the rate choose a volume step every 1, 8, 64 or 512 samples. With rate
      // 41h and 100 volume units to go, the ramp takes (100 + 1) * 8 = 808 samples.
      const int64_t every = int64_t{1} << (3 * (v.ramp_rate >> 6));
      samples = std::min(samples, (std::max<int64_t>(span, 0) / (v.ramp_rate & 0x3F) + 1) * every);
    }
  }
  if (samples != INT64_MAX) next = std::min(next, sample_time(mixed_ + samples));
  // The event must lie after t, or it would fire again at the same time without the clock moving
  // on.
  if (next <= t) next = t + 1;
  wiring_.scheduler->schedule(Event::gus, next);
}

// Reading the state changes nothing: the interrupt status comes from status(), which leaves the
// queue as it is.
StateFields Gus::state() const {
  StateFields f;
  f.emplace_back("irq", int64_t{irq()});
  f.emplace_back("dma", int64_t{dma_channel()});
  f.emplace_back("active_voices", int64_t{active_voices_});
  f.emplace_back("mix_rate", static_cast<int64_t>(mix_rate()));
  int playing = 0;
  for (const Voice& v : voices_) playing += !(v.control & (kStopped | kStop));
  f.emplace_back("voices_playing", int64_t{playing});
  f.emplace_back("running", (reset_ & 0x01) != 0);
  f.emplace_back("output", (reset_ & 0x02) && !(mix_control_ & 0x02));
  f.emplace_back("irq_status", int64_t{status()});
  f.emplace_back("dram_bytes", int64_t{kDramBytes});
  return f;
}

}  // namespace vpc
