// The Sound Blaster 16 on its own, as a driver meets it: the DSP's answers, the samples it plays
// from a DMA buffer, and its interrupt at the virtual time each block ends.
#include "platform/devices/sb16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/machine.h"

namespace {

using vpc::kMillisecond;
using vpc::kSecond;
using vpc::Nanos;

// The card wired to a real DMA controller and scheduler, with no processor or BIOS. Time stands
// still until a test calls run_to; `now` stamps each port access and each interrupt, so the times
// in `irqs` are exact.
struct Card {
  std::vector<uint8_t> memory = std::vector<uint8_t>(0x40000);
  vpc::Dma dma;
  vpc::Scheduler sched;
  std::vector<std::pair<Nanos, int>> irqs;  // when, and which line
  Nanos now = 0;
  // Declared after dma, sched, irqs and now, because its wiring points at them: they are built
  // before it and destroyed after it. For the same reason a Card must stay where it was built.
  vpc::Sb16 sb;

  Card() : sb(vpc::Sb16::Wiring{&dma, &sched, [this](int irq) { irqs.emplace_back(now, irq); }, {}, {}}) {
    dma.set_memory(memory.data(), memory.size());
    dma.connect(1, &sb);
    dma.connect(5, &sb);
    sb.set_heard(true);
  }
  // Steps from event to event, asking for the next one afresh each time, so whatever an event
  // schedules up to and including t runs too.
  void run_to(Nanos t) {
    while (sched.next() <= t) {
      // Set before the events run: the interrupt callback records `now`, which has to be the
      // event's time and not t.
      now = sched.next();
      sched.run_due(now);
    }
    now = t;
  }
  void out(uint16_t port, uint8_t v) {
    if (port < 0x100) {
      dma.write_port(port, v, now);
    } else {
      sb.write_port(port, v, now);
    }
  }
  uint8_t in(uint16_t port) {
    if (port < 0x100) return dma.read_port(port, now);
    return sb.read_port(port, now);
  }
  void dsp(std::initializer_list<int> bytes) {
    for (int b : bytes) sb.write_port(0x22C, static_cast<uint8_t>(b), now);
  }
  void reset() {
    sb.write_port(0x226, 1, now);
    sb.write_port(0x226, 0, now);
  }
  // Reading the status at 22Eh also acknowledges the 8-bit interrupt, so this lowers a line that
  // is up.
  uint8_t read_dsp() {
    EXPECT_EQ(in(0x22E) & 0x80, 0x80) << "data waiting";
    return in(0x22A);
  }
  // Channel 1 or 5 over `bytes` of memory at `linear`.
  void channel(int ch, uint32_t linear, uint32_t bytes, bool auto_init) {
    // The high channel counts 16-bit words: 400 bytes at 20000h become address 0, page 2 and count
    // 199. The count register holds one less than the units to move, so `bytes` must not be 0.
    const bool words = ch >= 4;
    const uint32_t units = words ? bytes / 2 : bytes;
    const uint32_t address = words ? (linear >> 1) & 0xFFFF : linear & 0xFFFF;
    auto o = [&](uint16_t p, uint32_t v) { dma.write_port(p, static_cast<uint8_t>(v), now); };
    if (words) {
      // The channel is masked while it is set up and unmasked last. Mode 49h is single transfers
      // from memory, 10h adds auto-initialise, and the write to D8h resets the byte flip-flop so
      // that low bytes go first.
      o(0xD4, 0x05), o(0xD6, 0x49 | (auto_init ? 0x10 : 0)), o(0xD8, 0);
      o(0xC4, address), o(0xC4, address >> 8), o(0x8B, linear >> 16), o(0xC6, units - 1),
          o(0xC6, (units - 1) >> 8);
      o(0xD4, 0x01);
    } else {
      o(0x0A, 0x05), o(0x0B, 0x49 | (auto_init ? 0x10 : 0)), o(0x0C, 0);
      o(0x02, address), o(0x02, address >> 8), o(0x83, linear >> 16), o(0x03, units - 1),
          o(0x03, (units - 1) >> 8);
      o(0x0A, 0x01);
    }
  }
  // Asks for the sound after the fact, so run_to comes first. The buffer starts at zero because
  // the card mixes into it; frame n after `from` has its left sample at 2n and its right at 2n +
  // 1.
  std::vector<int32_t> mix(Nanos from, Nanos to) {
    const int64_t first = vpc::sound_frame_at(from), end = vpc::sound_frame_at(to);
    std::vector<int32_t> out(static_cast<std::size_t>(end - first) * 2, 0);
    sb.mix_into(first, static_cast<std::size_t>(end - first), out.data());
    return out;
  }
};

std::vector<Nanos> irq_times(const Card& c) {
  std::vector<Nanos> t;
  for (auto [when, line] : c.irqs) t.push_back(when);
  return t;
}

TEST(Sb16Dsp, AnswersADetectionRoutine) {
  Card c;
  c.reset();
  EXPECT_EQ(c.read_dsp(), 0xAA);
  EXPECT_EQ(c.in(0x22E) & 0x80, 0) << "nothing more to read";
  EXPECT_EQ(c.in(0x22C) & 0x80, 0) << "ready for a command";
  c.dsp({0xE1});
  EXPECT_EQ(c.read_dsp(), 4);
  EXPECT_EQ(c.read_dsp(), 5);
  // E0h answers with the complement of its argument: 5Ah gives A5h.
  c.dsp({0xE0, 0x5A});
  EXPECT_EQ(c.read_dsp(), 0xA5);
  // E4h stores a byte in the test register and E8h reads it back.
  c.dsp({0xE4, 0x3C, 0xE8});
  EXPECT_EQ(c.read_dsp(), 0x3C);
  c.dsp({0xD8});
  EXPECT_EQ(c.read_dsp(), 0x00);
  c.dsp({0xD1, 0xD8});
  EXPECT_EQ(c.read_dsp(), 0xFF);
  c.dsp({0xF2});  // the interrupt a driver asks for to learn the card's line
  ASSERT_EQ(c.irqs.size(), 1u);
  EXPECT_EQ(c.irqs[0].second, 7);
}

TEST(Sb16Dsp, InterruptIsRequestedAgainOnlyOnceAcknowledged) {
  Card c;
  c.dsp({0xF2, 0xF2});
  EXPECT_EQ(c.irqs.size(), 1u) << "the line is still up";
  // Mixer register 82h shows which interrupts are pending: bit 0 the 8-bit, bit 1 the 16-bit. It
  // stays selected for the reads of 225h below.
  c.out(0x224, 0x82);
  EXPECT_EQ(c.in(0x225) & 3, 1);
  c.in(0x22E);
  EXPECT_EQ(c.in(0x225) & 3, 0);
  c.dsp({0xF3});
  EXPECT_EQ(c.in(0x225) & 3, 2) << "the 16-bit interrupt";
  c.in(0x22F);
  // The mixer moves the card to IRQ 5.
  c.out(0x224, 0x80);
  c.out(0x225, 0x02);
  c.dsp({0xF2});
  ASSERT_EQ(c.irqs.size(), 3u);
  EXPECT_EQ(c.irqs[2].second, 5);
}

TEST(Sb16Dsp, SingleCycleBlockPlaysItsBytesAndEndsWithItsInterrupt) {
  Card c;
  // 1000 bytes at 10 kHz: a square wave of 20 samples high, 20 low.
  for (int i = 0; i < 1000; ++i) c.memory[0x10000 + i] = (i / 20) % 2 ? 0x20 : 0xE0;
  c.channel(1, 0x10000, 1000, false);
  // Starting at 10 ms rather than 0 shows that the block is timed from its command: 10 + 100 = 110
  // ms.
  c.run_to(10 * kMillisecond);
  c.dsp({0x40, 256 - 100});  // time constant: 1,000,000 / 100 = 10 kHz
  // The length is sent as samples less one, low byte first: 03E7h is 999, for 1000 samples.
  c.dsp({0x14, 0xE7, 0x03});
  c.run_to(300 * kMillisecond);
  ASSERT_EQ(irq_times(c), std::vector<Nanos>{110 * kMillisecond}) << "1000 samples at 10 kHz";
  c.out(0x0C, 0);
  EXPECT_EQ(c.in(0x03) | c.in(0x03) << 8, 0xFFFF) << "the DMA count ran out";
  const auto s = c.mix(0, 300 * kMillisecond);
  const auto at = [&](Nanos t) { return s[2 * static_cast<std::size_t>(vpc::sound_frame_at(t))]; };
  EXPECT_EQ(at(5 * kMillisecond), 0);
  // 1 ms into the block is sample 10, in the first run of 20; 3 ms is sample 30, in the low run,
  // where 20h - 80h = -60h.
  EXPECT_EQ(at(10 * kMillisecond + 1000 * 1000), 0x60 * 256) << "first half-period: E0h is +60h";
  EXPECT_EQ(at(10 * kMillisecond + 3000 * 1000), -0x60 * 256);
  EXPECT_EQ(at(200 * kMillisecond), 0) << "silent after the block";
}

TEST(Sb16Dsp, AutoInitialiseRepeatsUntilTheExitCommand) {
  Card c;
  c.channel(1, 0x10000, 2000, true);
  c.dsp({0x40, 256 - 50});    // 20 kHz
  c.dsp({0x48, 0xE7, 0x03});  // blocks of 1000: 50 ms
  c.dsp({0x1C});
  for (int i = 0; i < 3; ++i) {
    c.run_to((50 * i + 60) * kMillisecond);
    // Without this the line would stay up and the next block's interrupt would not be recorded.
    c.in(0x22E);  // the driver's acknowledge
  }
  // Sent at 160 ms, inside the fourth block, which still runs to its end at 200 ms.
  c.dsp({0xDA});
  c.run_to(400 * kMillisecond);
  c.in(0x22E);
  EXPECT_EQ(irq_times(c), (std::vector<Nanos>{50 * kMillisecond, 100 * kMillisecond, 150 * kMillisecond,
                                              200 * kMillisecond}))
      << "the block under way when DAh came is the last";
  EXPECT_FALSE(c.sb.playing());
}

TEST(Sb16Dsp, PauseHoldsTheBlockBack) {
  Card c;
  c.channel(1, 0x10000, 2000, false);
  c.dsp({0x40, 256 - 100});
  c.dsp({0x14, 0xE7, 0x03});  // would end at 100 ms
  c.run_to(30 * kMillisecond);
  c.dsp({0xD0});
  c.run_to(80 * kMillisecond);
  c.dsp({0xD4});
  c.run_to(500 * kMillisecond);
  // 30 ms were played before the pause, so the remaining 70 ms run from 80 to 150 ms.
  EXPECT_EQ(irq_times(c), std::vector<Nanos>{150 * kMillisecond});
}

TEST(Sb16Dsp, SixteenBitStereoFromTheHighChannel) {
  Card c;
  // Left +1000h, right -2000h, signed, over DMA 5.
  for (int i = 0; i < 400; i += 4) {
    c.memory[0x20000 + i] = 0x00, c.memory[0x20001 + i] = 0x10;
    c.memory[0x20002 + i] = 0x00, c.memory[0x20003 + i] = 0xE0;
  }
  c.channel(5, 0x20000, 400, false);
  // Command 41h takes the rate high byte first, unlike the block lengths: AC44h is 44,100.
  c.dsp({0x41, 0xAC, 0x44});        // 44,100 frames a second
  c.dsp({0xB0, 0x30, 0xC7, 0x00});  // 16-bit, signed stereo, 200 samples: 100 frames
  c.run_to(10 * kMillisecond);
  ASSERT_EQ(c.irqs.size(), 1u);
  // 100 frames last about 2.27 ms, not a whole number of nanoseconds, hence the tolerance of one.
  EXPECT_NEAR(static_cast<double>(c.irqs[0].first), 100.0 * kSecond / 44100, 1.0);
  c.out(0x224, 0x82);
  EXPECT_EQ(c.in(0x225) & 3, 2) << "a 16-bit transfer raises the 16-bit interrupt";
  const auto s = c.mix(0, 2 * kMillisecond);
  EXPECT_EQ(s[2 * 40], 0x1000);
  EXPECT_EQ(s[2 * 40 + 1], -0x2000);
}

TEST(Sb16Dsp, UnsignedEightBitStereoOfTheSbProMixerSwitch) {
  Card c;
  for (int i = 0; i < 200; i += 2) c.memory[0x10000 + i] = 0xC0, c.memory[0x10001 + i] = 0x40;
  c.out(0x224, 0x0E);
  // Bit 1 of mixer register 0Eh makes the older 8-bit commands take bytes as left, right pairs.
  // The time constant still counts bytes, so 200 bytes at 20,000 a second last 10 ms.
  c.out(0x225, 0x02);
  c.channel(1, 0x10000, 200, false);
  c.dsp({0x40, 256 - 50});  // 20,000 bytes a second: 10,000 frames
  c.dsp({0x14, 0xC7, 0x00});
  c.run_to(30 * kMillisecond);
  EXPECT_EQ(irq_times(c), std::vector<Nanos>{10 * kMillisecond});
  const auto s = c.mix(0, 5 * kMillisecond);
  EXPECT_EQ(s[2 * 100], 0x40 * 256);
  EXPECT_EQ(s[2 * 100 + 1], -0x40 * 256);
}

TEST(Sb16Dsp, DirectOutputHoldsEachLevelUntilTheNext) {
  Card c;
  c.dsp({0x10, 0xC0});
  c.run_to(10 * kMillisecond);
  c.dsp({0x10, 0x40});
  c.run_to(20 * kMillisecond);
  // Mixed only after both levels were written, so the card must remember when each one began.
  const auto s = c.mix(0, 20 * kMillisecond);
  const auto at = [&](Nanos t) { return s[2 * static_cast<std::size_t>(vpc::sound_frame_at(t))]; };
  EXPECT_EQ(at(5 * kMillisecond), 0x40 * 256);
  EXPECT_EQ(at(15 * kMillisecond), -0x40 * 256);
}

TEST(Sb16Dsp, HighSpeedAutoInitialiseTakesNoCommandUntilAReset) {
  Card c;
  c.channel(1, 0x10000, 2000, true);
  c.dsp({0x40, 256 - 25});    // 40,000 bytes a second
  c.dsp({0x48, 0xE7, 0x03});  // blocks of 1000: 25 ms
  c.dsp({0x90});
  c.run_to(30 * kMillisecond);
  c.in(0x22E);
  c.dsp({0xDA, 0xE1});  // neither the exit nor the version is taken
  c.run_to(80 * kMillisecond);
  // The block ending at 75 ms adds no entry, because the interrupt of 50 ms was never
  // acknowledged.
  EXPECT_EQ(irq_times(c), (std::vector<Nanos>{25 * kMillisecond, 50 * kMillisecond}));
  EXPECT_EQ(c.in(0x22E) & 0x80, 0) << "no answer";
  EXPECT_TRUE(c.sb.playing());
  c.reset();
  EXPECT_FALSE(c.sb.playing());
  EXPECT_EQ(c.read_dsp(), 0xAA);
}

TEST(Sb16Mixer, VolumesScaleTheVoiceAndTheOlderRegistersAreAView) {
  Card c;
  // A constant level, so the ratio of right to left below depends on the volumes alone.
  for (int i = 0; i < 1000; ++i) c.memory[0x10000 + i] = 0xFF;
  c.out(0x224, 0x22);
  c.out(0x225, 0xF7);  // master: left full, right 7 of 15
  c.out(0x224, 0x31);
  // Register 31h holds the right master volume as five bits at the top: 7 of 15 becomes 15 of 31,
  // and 15 x 8 = 78h. Full is 31, hence the 16 steps below.
  EXPECT_EQ(c.in(0x225), 0x78);
  c.out(0x224, 0x22);
  EXPECT_EQ(c.in(0x225), 0xF7);
  c.channel(1, 0x10000, 1000, false);
  c.dsp({0x40, 256 - 100, 0x14, 0xE7, 0x03});
  c.run_to(200 * kMillisecond);
  const auto s = c.mix(0, 50 * kMillisecond);
  const double ratio = static_cast<double>(s[2 * 1000 + 1]) / s[2 * 1000];
  EXPECT_NEAR(20 * std::log10(ratio), -32.0, 0.1) << "16 steps of 2 dB below full";
  c.out(0x224, 0x00);  // the mixer's reset: -14 dB
  c.out(0x225, 0x00);
  c.out(0x224, 0x30);
  // C0h is 24 in the top five bits, 7 steps of 2 dB below 31.
  EXPECT_EQ(c.in(0x225), 0xC0);
}

}  // namespace
