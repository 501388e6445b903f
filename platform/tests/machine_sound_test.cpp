// What the machine plays reaches its listeners as one mix: the AdLib and the speaker, each at the
// virtual time the program switched it.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/testing.h"

namespace {

using vpc::kMillisecond;

// Appends each block as it comes and ignores its first argument. `rms` finds frame i at sample 2 *
// i, which holds only if blocks start at frame 0 and follow one another without gaps.
struct Recorder : vpc::SoundListener {
  std::vector<int16_t> samples;
  void heard(int64_t, const int16_t* stereo, std::size_t frames) override {
    samples.insert(samples.end(), stereo, stereo + 2 * frames);
  }
  // Measures the first channel over the frames in [from, to). The range must lie within what was
  // recorded, as nothing checks it; an empty one gives 0.
  double rms(vpc::Nanos from, vpc::Nanos to) const {
    double sum = 0;
    std::size_t n = 0;
    for (auto i = static_cast<std::size_t>(vpc::sound_frame_at(from));
         i < static_cast<std::size_t>(vpc::sound_frame_at(to)); ++i, ++n)
      sum += static_cast<double>(samples[2 * i]) * samples[2 * i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
  }
};

void adlib(uint8_t reg, uint8_t value) {
  pc::outb(0x388, reg);
  pc::outb(0x389, value);
}

// Takes a time on the machine's clock, not a duration, so the time spent on port writes does not
// shift later events.
void wait_until(vpc::Nanos t) { pc::busy_loop(static_cast<long>((t - vpc::current_machine().now()) / 1000)); }

int playing_program(std::string_view) {
  // One AdLib voice, a carrier sine with a quick release, from 100 ms to 300 ms.
  for (auto [reg, value] : {std::pair{0x20, 0x01},
                            {0x40, 0x3F},
                            {0x60, 0xF0},
                            {0x80, 0x0F},
                            {0x23, 0x21},
                            {0x43, 0x00},
                            {0x63, 0xF0},
                            {0x83, 0x0F}})
    adlib(static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
  wait_until(100 * kMillisecond);
  // The low pitch byte goes first, because the next write starts the note. Number 241h (577) in
  // block 4 gives 577 x 49716 / 2^16, about 438 Hz.
  adlib(0xA0, 0x41);
  adlib(0xB0, 0x32);  // key on: about 440 Hz
  wait_until(300 * kMillisecond);
  adlib(0xB0, 0x12);  // key off
  // The speaker from 400 ms to 500 ms.
  wait_until(400 * kMillisecond);
  // Timer channel 2, low byte then high byte, square wave. The divisor 0AA9h is 2729, and 1193182
  // / 2729 is about 437 Hz.
  pc::outb(0x43, 0xB6);
  pc::outb(0x42, 0xA9);
  pc::outb(0x42, 0x0A);
  // Bits 0 and 1 gate the timer and connect it to the speaker; reading the port first keeps its
  // other bits.
  pc::outb(0x61, pc::inb(0x61) | 3);
  wait_until(500 * kMillisecond);
  pc::outb(0x61, pc::inb(0x61) & 0xFC);
  // Leaves a silent tail for the test's last measurement, which runs to 590 ms.
  wait_until(600 * kMillisecond);
  return 0;
}

TEST(MachineSound, AdlibAndSpeakerAreHeardAtTheirTimesInOneMix) {
  Recorder heard;
  auto run = vpc::testing::run_program({{"T.EXE", &playing_program}}, "T.EXE", "", "", vpc::kNever, "",
                                       [&heard](vpc::MachineConfig& c) { c.listeners = {&heard}; });
  ASSERT_EQ(heard.samples.size(), static_cast<std::size_t>(vpc::sound_frame_at(run.machine->now())) * 2)
      << "everything up to the end of the run is heard";
  EXPECT_EQ(heard.rms(0, 99 * kMillisecond), 0.0);
  EXPECT_GT(heard.rms(110 * kMillisecond, 290 * kMillisecond), 1000.0) << "the AdLib's note";
  // Starts 30 ms after key off, to leave the release time to fade.
  EXPECT_LT(heard.rms(330 * kMillisecond, 395 * kMillisecond), 50.0) << "released";
  EXPECT_GT(heard.rms(410 * kMillisecond, 490 * kMillisecond), 1000.0) << "the speaker's tone";
  EXPECT_LT(heard.rms(520 * kMillisecond, 590 * kMillisecond), 50.0);
}

TEST(MachineSound, AMachineNobodyHearsMixesNothing) {
  auto run = vpc::testing::run_program({{"T.EXE", &playing_program}}, "T.EXE");
  // The program plays the same notes as above, but without a listener the mix never advances.
  EXPECT_EQ(run.machine->sound_mix().position(), 0);
  EXPECT_EQ(run.machine->sound_sink(), nullptr);
}

}  // namespace
