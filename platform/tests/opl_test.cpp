// The AdLib as a program meets it: the timer status a detection routine reads, notes that sound
// at their pitch from the time they were written, and silence once a note is released.
#include "platform/devices/opl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using vpc::kMillisecond;
using vpc::Nanos;
using vpc::Opl;

constexpr int kRate = 44100;
constexpr Nanos kMicrosecond = 1000;

void poke(Opl& opl, uint8_t reg, uint8_t value, Nanos t) {
  opl.write_port(0x388, reg, t);
  opl.write_port(0x389, value, t);
}

uint8_t timer_bits(Opl& opl, Nanos t) { return opl.read_port(0x388, t) & 0xE0; }

// One voice (channel 0): a carrier alone, a sine at full level, quick attack and release.
void set_up_voice(Opl& opl, Nanos t, uint8_t waveform = 0) {
  poke(opl, 0x20, 0x01, t);  // modulator: multiple 1
  poke(opl, 0x40, 0x3F, t);  // modulator silent, so the carrier is a pure wave
  poke(opl, 0x60, 0xF0, t);
  poke(opl, 0x80, 0x0F, t);
  poke(opl, 0x23, 0x21, t);  // carrier: sustained, multiple 1
  poke(opl, 0x43, 0x00, t);
  poke(opl, 0x63, 0xF0, t);
  poke(opl, 0x83, 0x0F, t);  // release rate 15: gone within milliseconds
  poke(opl, 0xE3, waveform, t);
}

void key_on(Opl& opl, uint16_t fnum, uint8_t block, Nanos t) {
  poke(opl, 0xA0, fnum & 0xFF, t);
  poke(opl, 0xB0, static_cast<uint8_t>(0x20 | block << 2 | fnum >> 8), t);
}

std::vector<int32_t> mix(Opl& opl, int64_t first, std::size_t frames) {
  std::vector<int32_t> out(frames * 2, 0);
  opl.mix_into(first, frames, out.data());
  return out;
}

int64_t frame_at(Nanos t) { return t * kRate / vpc::kSecond; }

double rms(const std::vector<int32_t>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[2 * i]) * s[2 * i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

double pitch_hz(const std::vector<int32_t>& s, std::size_t from, std::size_t to) {
  int rising = 0;
  std::size_t first = 0, last = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (s[2 * (i - 1)] < 0 && s[2 * i] >= 0) {
      if (rising++ == 0) first = i;
      last = i;
    }
  }
  return rising > 1 ? (rising - 1) * static_cast<double>(kRate) / static_cast<double>(last - first) : 0.0;
}

TEST(Opl, DetectionRoutineSeesTimerOneExpire) {
  Opl opl(0);
  Nanos t = 5 * kMillisecond;
  poke(opl, 0x04, 0x60, t);  // both timers masked and stopped
  poke(opl, 0x04, 0x80, t);  // flags reset
  EXPECT_EQ(timer_bits(opl, t), 0x00);
  poke(opl, 0x02, 0xFF, t);
  poke(opl, 0x04, 0x21, t);  // timer 1 started, timer 2 masked
  EXPECT_EQ(timer_bits(opl, t + 10 * kMicrosecond), 0x00) << "timer 1 cannot have counted yet";
  t += 81 * kMicrosecond;
  EXPECT_EQ(timer_bits(opl, t), 0xC0);
  EXPECT_EQ(opl.read_port(0x388, t) & 0x1F, 0x06) << "an OPL2, not an OPL3";
  EXPECT_EQ(opl.read_port(0x389, t), 0xFF);
  poke(opl, 0x04, 0x60, t);
  EXPECT_EQ(timer_bits(opl, t), 0xC0) << "stopping a timer leaves its flag";
  poke(opl, 0x04, 0x80, t);
  EXPECT_EQ(timer_bits(opl, t + kMillisecond), 0x00) << "a stopped timer sets no flag";
}

TEST(Opl, TimersCountFromTheirPresetAndMaskedOnesStayQuiet) {
  struct Case {
    uint8_t reg, preset, control;
    Nanos quiet_until, set_by;  // after the start
    uint8_t bits;
  };
  // Timer 1 counts in 80.5 us steps, timer 2 in 322 us; the first step may come early.
  const Case cases[] = {
      {0x02, 0xFF, 0x01, 0, 81 * kMicrosecond, 0xC0},
      {0x02, 0x00, 0x01, 20 * kMillisecond, 21 * kMillisecond, 0xC0},
      {0x03, 0xFF, 0x02, 0, 323 * kMicrosecond, 0xA0},
      {0x03, 0xF0, 0x02, 4500 * kMicrosecond, 5200 * kMicrosecond, 0xA0},
      {0x02, 0xFF, 0x41, 0, 10 * kMillisecond, 0x00},  // masked: never flagged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "register " << int{c.reg} << " preset " << int{c.preset});
    Opl opl(0);
    const Nanos start = 3 * kMillisecond + 123;
    poke(opl, c.reg, c.preset, start);
    poke(opl, 0x04, c.control, start);
    if (c.quiet_until > 0) {
      EXPECT_EQ(timer_bits(opl, start + c.quiet_until), 0x00);
    }
    EXPECT_EQ(timer_bits(opl, start + c.set_by), c.bits);
    poke(opl, 0x04, 0x80, start + c.set_by);
    EXPECT_EQ(timer_bits(opl, start + c.set_by), 0x00) << "reset clears the flags";
  }
}

TEST(Opl, NoteSoundsAtItsPitchFromTheTimeItWasWritten) {
  struct Case {
    uint16_t fnum;
    uint8_t block;
    double hz;
  };
  // frequency = fnum x 49716 / 2^(20 - block)
  for (const Case c : {Case{0x244, 4, 440.0}, Case{0x244, 5, 880.0}, Case{0x158, 3, 130.8}}) {
    SCOPED_TRACE(c.hz);
    Opl opl(kRate);
    set_up_voice(opl, 0);
    const Nanos on = 100 * kMillisecond;
    key_on(opl, c.fnum, c.block, on);
    const auto s = mix(opl, 0, kRate / 2);
    const auto at = static_cast<std::size_t>(frame_at(on));
    EXPECT_EQ(rms(s, 0, at), 0.0) << "sound before the key was pressed";
    EXPECT_GT(rms(s, at + 200, at + 400), 1000.0) << "the note starts at once";
    EXPECT_NEAR(pitch_hz(s, at + 2000, s.size() / 2), c.hz, c.hz * 0.01);
    EXPECT_EQ(s[2 * (at + 3000)], s[2 * (at + 3000) + 1]) << "the same on both sides";
  }
}

TEST(Opl, KeyOffFallsSilent) {
  Opl opl(kRate);
  set_up_voice(opl, 0);
  key_on(opl, 0x244, 4, 0);
  const Nanos off = 200 * kMillisecond;
  poke(opl, 0xB0, 0x12, off);  // same note, key bit clear
  const auto s = mix(opl, 0, kRate / 2);
  const auto at = static_cast<std::size_t>(frame_at(off));
  EXPECT_GT(rms(s, at - 1000, at), 1000.0);
  EXPECT_LT(rms(s, at + 2000, s.size() / 2), 5.0);
}

// The waveform registers only count while register 01h enables them; until then every
// operator plays a sine, whose lower half a half-sine wave lacks.
TEST(Opl, WaveformsNeedTheEnableBit) {
  auto lowest = [](bool enable) {
    Opl opl(kRate);
    poke(opl, 0x01, enable ? 0x20 : 0x00, 0);
    set_up_voice(opl, 0, 1);  // half sine
    key_on(opl, 0x244, 4, 0);
    const auto s = mix(opl, 0, kRate / 10);
    return *std::min_element(s.begin(), s.end());
  };
  EXPECT_LT(lowest(false), -2000);
  EXPECT_GT(lowest(true), -100);
}

TEST(Opl, MixedFramesComeInOrderAcrossCalls) {
  Opl whole(kRate), pieces(kRate);
  for (Opl* opl : {&whole, &pieces}) {
    set_up_voice(*opl, 0);
    key_on(*opl, 0x244, 4, 10 * kMillisecond);
  }
  const auto all = mix(whole, 0, 3000);
  std::vector<int32_t> joined;
  for (int64_t first : {0, 1000, 2500}) {
    const auto part = mix(pieces, first, first == 2500 ? 500 : first == 0 ? 1000 : 1500);
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ(joined, all);
}

}  // namespace
