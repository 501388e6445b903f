// The GUS on its own, as a driver meets it: the reset and DRAM test that detection routines
// make, voices heard at their pitch, side and loudness, their loops and ramps, and the
// interrupts of voices, timers and DMA at their virtual times.
#include "platform/devices/gus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/machine.h"

namespace {

using vpc::Gus;
using vpc::kMillisecond;
using vpc::kSecond;
using vpc::Nanos;

struct Card {
  std::vector<uint8_t> memory = std::vector<uint8_t>(0x40000);
  vpc::Dma dma;
  vpc::Scheduler sched;
  std::vector<Nanos> irqs;
  Nanos now = 0;
  // Declared last because its wiring points at `dma` and `sched` and its callback uses `irqs` and
  // `now`: they exist before it and outlive it.
  Gus gus;

  Card()
      : gus(Gus::Wiring{&dma,
                        &sched,
                        [this](int irq) {
                          // Interrupts on other lines are dropped, so the counts the tests check
                          // are those of IRQ 5 alone.
                          if (irq == 5) irqs.push_back(now);
                        },
                        {}}) {
    dma.set_memory(memory.data(), memory.size());
    gus.set_heard(true);
  }
  // Steps from event to event instead of jumping to t. `now` is set before run_due() so that an
  // interrupt raised inside it is logged at the event's own time. An event due exactly at t still
  // runs.
  void run_to(Nanos t) {
    while (sched.next() <= t) {
      now = sched.next();
      sched.run_due(now);
    }
    now = t;
  }
  void out(uint16_t port, uint8_t v) { gus.write_port(port, v, now); }
  uint8_t in(uint16_t port) { return gus.read_port(port, now); }
  void reg8(uint8_t reg, uint8_t v) { out(0x343, reg), out(0x345, v); }
  // Selects the register, then writes the low byte at 344h and the high byte at 345h. An 8-bit
  // register takes its value at 345h alone, as reg8() does.
  void reg16(uint8_t reg, uint16_t v) {
    out(0x343, reg), out(0x344, v & 0xFF), out(0x345, static_cast<uint8_t>(v >> 8));
  }
  uint16_t read16(uint8_t reg) {
    out(0x343, reg);
    const uint8_t lo = in(0x344);
    return static_cast<uint16_t>(lo | in(0x345) << 8);
  }
  uint8_t read8(uint8_t reg) { return out(0x343, reg), in(0x345); }
  // The DRAM address is split over registers 43h (low 16 bits) and 44h (the bits above): FFFFFh
  // goes out as FFFFh and 0Fh. Port 347h then reaches the byte at that address.
  void poke(uint32_t address, uint8_t v) {
    reg16(0x43, address & 0xFFFF);
    reg8(0x44, static_cast<uint8_t>(address >> 16));
    out(0x347, v);
  }
  uint8_t peek(uint32_t address) {
    reg16(0x43, address & 0xFFFF);
    reg8(0x44, static_cast<uint8_t>(address >> 16));
    return in(0x347);
  }
  // Addresses as the GF1 takes them: the sample number and its fraction in two registers.
  void address(uint8_t reg, uint32_t sample) {
    // The upper 13 bits of the sample number go in the first register and the lower 7 in the top
    // of the second, whose low 9 bits, the fraction, stay 0. Sample 1064h becomes 0020h and C800h.
    reg16(reg, static_cast<uint16_t>((sample >> 7) & 0x1FFF));
    reg16(static_cast<uint8_t>(reg + 1), static_cast<uint16_t>((sample & 0x7F) << 9));
  }
  // Voice n over samples [start, end), a step of `frequency` / 1024 a mixed sample.
  void voice(int n, uint32_t start, uint32_t end, uint16_t frequency, uint8_t control, uint8_t pan = 0,
             uint16_t volume = 0xFFF0) {
    out(0x342, static_cast<uint8_t>(n));
    // Stops the voice before its addresses change. The caller's control byte is written last, so
    // the voice starts with its position, step, volume and pan already in place.
    reg8(0x00, 0x03);
    address(0x02, start);
    address(0x04, end);
    // The current position is a register of its own, apart from the loop's start, and has to be
    // set for the voice to begin at `start`.
    address(0x0A, start);
    reg16(0x01, frequency);
    reg16(0x09, volume);
    reg8(0x0C, pan);
    reg8(0x00, control);
  }
  // Returns interleaved frames, left at even indices and right at odd ones. Both times are turned
  // into frame numbers first, so adjoining stretches share a boundary frame number and neither
  // overlap nor leave a gap.
  std::vector<int32_t> mix(Nanos from, Nanos to) {
    const int64_t first = vpc::sound_frame_at(from), end = vpc::sound_frame_at(to);
    std::vector<int32_t> out(static_cast<std::size_t>(end - first) * 2, 0);
    gus.mix_into(first, static_cast<std::size_t>(end - first), out.data());
    return out;
  }
};

// Root mean square of one side, 0 for left and 1 for right. It divides by the number of frames, so
// `s` must hold at least one.
double rms(const std::vector<int32_t>& s, int side) {
  double sum = 0;
  for (std::size_t i = static_cast<std::size_t>(side); i < s.size(); i += 2)
    sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(s.size() / 2));
}

// Counts the upward zero crossings and divides the whole periods between the first and last by the
// time they span, so partial periods at the edges don't matter. Crossings 100 frames apart give
// 44100 / 100 = 441 Hz. Fewer than two crossings, as in silence, give 0.
double pitch_hz(const std::vector<int32_t>& s, int side) {
  std::size_t first = 0, last = 0;
  int rising = 0;
  for (std::size_t i = 1; i < s.size() / 2; ++i) {
    if (s[2 * (i - 1) + static_cast<std::size_t>(side)] < 0 &&
        s[2 * i + static_cast<std::size_t>(side)] >= 0) {
      if (rising++ == 0) first = i;
      last = i;
    }
  }
  return rising > 1 ? (rising - 1) * 44100.0 / static_cast<double>(last - first) : 0.0;
}

// A square wave of 100 samples a period: 50 at +64 (8-bit), 50 at -64.
void square_at(Card& c, uint32_t from) {
  for (uint32_t i = 0; i < 100; ++i) c.poke(from + i, i < 50 ? 0x40 : 0xC0);
}

TEST(Gus, DetectionFindsItsDramAfterAReset) {
  Card c;
  c.reg8(0x4C, 0x00);
  c.reg8(0x4C, 0x01);
  c.poke(0x00000, 0xAA);
  c.poke(0x00001, 0x55);
  c.poke(0xFFFFF, 0x5A);  // the last byte of the 1 MB
  EXPECT_EQ(c.peek(0x00000), 0xAA);
  EXPECT_EQ(c.peek(0x00001), 0x55);
  EXPECT_EQ(c.peek(0xFFFFF), 0x5A);
  // DRAM wrapping at 256 KB would show the AAh written at address 0 here.
  EXPECT_EQ(c.peek(0x40000), 0x00) << "no alias of the first 256 KB";
  c.reg8(0x0E, 31);
  // Registers are read back at their number plus 80h. The answer is the 31 written (1Fh) with the
  // top two bits set: C0h | 1Fh = DFh.
  EXPECT_EQ(c.read8(0x8E), 0xDF);
}

// The expected pitch is 617400 / active voices x step / 1024 / 100 samples a period. With 14
// voices and step 2048 that is 44100 x 2 / 100 = 882 Hz.
struct PitchCase {
  int active;     // voices the mixer runs
  uint16_t step;  // 01h
  uint8_t pan;
  double hz;
  bool left, right;
};

class GusPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(GusPitch, LoopedVoiceSoundsAtItsStepAndTheMixRate) {
  const PitchCase& p = GetParam();
  Card c;
  square_at(c, 0x1000);
  // The register takes the number of voices less one.
  c.reg8(0x0E, static_cast<uint8_t>(p.active - 1));
  // The loop is exactly one period of the square wave long, so its wrap adds no crossing that
  // would upset pitch_hz().
  c.voice(0, 0x1000, 0x1000 + 100, p.step, Gus::kLoop, p.pan);
  c.run_to(300 * kMillisecond);
  const auto s = c.mix(50 * kMillisecond, 300 * kMillisecond);
  for (int side = 0; side < 2; ++side) {
    if (side == 0 ? p.left : p.right) {
      EXPECT_NEAR(pitch_hz(s, side), p.hz, p.hz * 0.01) << "side " << side;
      EXPECT_GT(rms(s, side), 4000.0);
    } else {
      EXPECT_LT(rms(s, side), 5.0) << "side " << side;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Voices, GusPitch,
    ::testing::Values(PitchCase{14, 1024, 0, 441.0, true, false},   // a sample a mixed sample at 44.1 kHz
                      PitchCase{14, 2048, 15, 882.0, false, true},  // twice as fast, hard right
                      PitchCase{32, 1024, 7, 617400.0 / 32 / 100, true, true}),  // 32 voices mix at 19.3 kHz
    [](const auto& info) {
      // Test names must be unique and made of letters, digits and underscores. The pan is not part
      // of the name, so two cases with the same voices and step would clash.
      return "voices" + std::to_string(info.param.active) + "_step" + std::to_string(info.param.step);
    });

TEST(Gus, SixteenBitVoiceReadsWordsInItsBank) {
  Card c;
  // Sample 10h of a 16-bit voice in the bank at 40000h is the word at 40000h + 20h.
  for (uint32_t i = 0; i < 8; ++i) {
    c.poke(0x40020 + 2 * i, 0x00);
    c.poke(0x40021 + 2 * i, 0x30);
  }
  // The bank bits of the address stay as they are and the rest is doubled: samples 40010h to
  // 40017h are the bytes 40020h to 4002Fh filled above. With every word at 3000h the output is
  // constant, and its RMS is simply its level.
  c.voice(0, 0x40010, 0x40018, 1024, Gus::kSixteenBit | Gus::kLoop);
  c.run_to(20 * kMillisecond);
  const auto s = c.mix(5 * kMillisecond, 20 * kMillisecond);
  EXPECT_NEAR(rms(s, 0), 0x3000 * 511.0 / 512, 2.0) << "at full volume, 511/512 of the sample";
}

TEST(Gus, VoiceWithoutLoopStopsAtItsEndWithItsInterrupt) {
  Card c;
  square_at(c, 0);
  c.reg8(0x4C, 0x07);
  c.voice(3, 0, 4410, 1024, Gus::kIrqEnable);  // 4410 samples: 100 ms at 44.1 kHz
  c.run_to(300 * kMillisecond);
  ASSERT_EQ(c.irqs.size(), 1u);
  EXPECT_NEAR(static_cast<double>(c.irqs[0]), 100.0 * kMillisecond, 0.05 * kMillisecond);
  // The status has to be looked at before 8Fh is read, because that read takes the entry off the
  // queue and lets bit 5 fall.
  EXPECT_EQ(c.in(0x246) & 0x20, 0x20) << "a wave interrupt waits";
  EXPECT_EQ(c.read8(0x8F), 0x20 | 0x40 | 3) << "voice 3, its wave interrupt (bit 7 clear)";
  EXPECT_EQ(c.read8(0x8F), 0xE0) << "the queue is empty";
  EXPECT_EQ(c.in(0x246) & 0x20, 0);
  // Register 80h answers for the voice last selected at 342h.
  c.out(0x342, 3);
  EXPECT_EQ(c.read8(0x80) & Gus::kStopped, Gus::kStopped);
  EXPECT_LT(rms(c.mix(110 * kMillisecond, 300 * kMillisecond), 0), 1.0) << "silent once stopped";
}

TEST(Gus, BidirectionalLoopTurnsAtTheEnd) {
  Card c;
  c.voice(0, 0, 1000, 1024, Gus::kLoop | Gus::kBidirectional);
  // Ten samples more than the 1000 up to the end, so a voice that turned there is back near 990.
  c.run_to(1010 * kSecond / 44100);
  c.out(0x342, 0);
  EXPECT_EQ(c.read8(0x80) & Gus::kDecreasing, Gus::kDecreasing) << "running backwards after the end";
  // Undoes the split made by address(): both halves are joined and the 9 bits of fraction dropped.
  const uint32_t at = (static_cast<uint32_t>(c.read16(0x8A)) << 16 | c.read16(0x8B)) >> 9;
  EXPECT_NEAR(at, 990, 2);
}

TEST(Gus, VolumeRampReachesItsEndAtItsRateAndInterrupts) {
  Card c;
  square_at(c, 0);
  c.voice(0, 0, 100, 1024, Gus::kLoop, 0, 0x0400);
  // Ramp bounds are the top 8 bits of the 12-bit volume: 04h means 040h and F0h means F00h. The
  // ramp's control at 0Dh is written last, once bounds, rate and starting volume are set.
  c.reg8(0x07, 0x04);
  c.reg8(0x08, 0xF0);
  c.reg8(0x06, 0x40 | 4);  // 4 every 8 samples: (F00h - 40h) / 4 x 8 = 7,552 samples
  c.reg16(0x09, 0x0400);
  c.reg8(0x0D, Gus::kIrqEnable);
  c.run_to(400 * kMillisecond);
  ASSERT_EQ(c.irqs.size(), 1u);
  EXPECT_NEAR(static_cast<double>(c.irqs[0]), 7552.0 * kSecond / 44100, 10.0 * kSecond / 44100);
  // The volume sits in the top 12 bits of its register.
  EXPECT_EQ(c.read16(0x89) >> 4, 0xF00);
  EXPECT_EQ(c.read8(0x8F), 0x20 | 0x80 | 0) << "voice 0, its ramp interrupt (bit 6 clear)";
  // From 040h, far below hearing, to F00h: half of full scale (the level rises 6 dB each 100h).
  EXPECT_LT(rms(c.mix(0, kMillisecond), 0), 1.0);
  EXPECT_NEAR(rms(c.mix(200 * kMillisecond, 250 * kMillisecond), 0), 64 * 256 / 2.0, 50.0);
}

TEST(Gus, TimersInterruptAtTheirPeriodsWhileEnabled) {
  Card c;
  c.reg8(0x4C, 0x07);
  c.reg8(0x46, 256 - 25);  // timer 1: 25 x 80 us = 2 ms
  c.reg8(0x47, 256 - 10);  // timer 2: 10 x 320 us = 3.2 ms
  c.reg8(0x45, 0x04);      // timer 1's interrupt only
  c.out(0x248, 0x04);
  c.out(0x249, 0x03);  // both run
  c.run_to(9 * kMillisecond);
  // Timer 1 interrupts again at each period although nothing answers it in between. Timer 2 runs
  // out at 3.2 and 6.4 ms and leaves no entry.
  EXPECT_EQ(c.irqs,
            (std::vector<Nanos>{2 * kMillisecond, 4 * kMillisecond, 6 * kMillisecond, 8 * kMillisecond}));
  EXPECT_EQ(c.in(0x246) & 0x0C, 0x04);
  EXPECT_EQ(c.in(0x248), 0xE0) << "both have run out, as the AdLib-style status shows";
  c.reg8(0x45, 0x00);
  EXPECT_EQ(c.in(0x246) & 0x0C, 0x00) << "answered by taking the enable away";
}

TEST(Gus, DmaLoadsTheDramAndEndsWithItsInterrupt) {
  Card c;
  c.dma.connect(3, &c.gus);
  // The count written below is one less than the bytes to move: 1000 - 1 = 3E7h, low byte first.
  // The channel is masked before it is programmed and opened with the last write.
  for (int i = 0; i < 1000; ++i) c.memory[0x30000 + i] = static_cast<uint8_t>(i);
  // DMA 3: single, read, 1000 bytes from 30000h.
  for (auto [port, v] : std::vector<std::pair<uint16_t, uint8_t>>{{0x0A, 0x07},
                                                                  {0x0B, 0x4B},
                                                                  {0x0C, 0},
                                                                  {0x06, 0x00},
                                                                  {0x06, 0x00},
                                                                  {0x82, 0x03},
                                                                  {0x07, 0xE7},
                                                                  {0x07, 0x03},
                                                                  {0x0A, 0x03}})
    c.dma.write_port(port, v, 0);
  c.reg8(0x4C, 0x07);
  // The register counts in units of 16 bytes, so 2000h is written as 200h.
  c.reg16(0x42, 0x2000 >> 4);  // DRAM 2000h
  c.reg8(0x41, 0x21 | 0x40);   // enable, interrupt at the end, unsigned to signed
  c.run_to(20 * kMillisecond);
  ASSERT_EQ(c.irqs.size(), 1u);
  // The transfer runs at 650,000 bytes a second, so 1000 bytes end after about 1.54 ms.
  EXPECT_NEAR(static_cast<double>(c.irqs[0]), 1000.0 * kSecond / 650'000, 0.01 * kMillisecond);
  for (int i : {0, 1, 500, 999})
    EXPECT_EQ(c.peek(0x2000 + static_cast<uint32_t>(i)), static_cast<uint8_t>(i ^ 0x80)) << i;
  EXPECT_EQ(c.in(0x246) & 0x80, 0x80);
  // Reading 41h also answers the interrupt: the status bit seen just before is gone just after.
  EXPECT_EQ(c.read8(0x41) & 0x41, 0x40) << "done, and the DMA's interrupt told";
  EXPECT_EQ(c.in(0x246) & 0x80, 0x00);
}

}  // namespace
