// The DAC port state machine, Input Status 1 over a frame, the BIOS tick and the pause.
#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

using vpc::testing::run_program;

using vpc::testing::program_with;

int dac_program(std::vector<int>& seen) {
  pc::outb(0x3C8, 10);
  for (int v : {1, 2, 3, 0xFF, 0x40, 0x3F}) pc::outb(0x3C9, static_cast<uint8_t>(v));
  pc::outb(0x3C9, 7);  // a third of entry 12, not written until its blue arrives
  pc::outb(0x3C7, 10);
  for (int i = 0; i < 6; ++i) seen.push_back(pc::inb(0x3C9));
  pc::outb(0x3C8, 12);  // a new index starts a new entry: the pending red is dropped
  for (int v : {9, 9, 9}) pc::outb(0x3C9, static_cast<uint8_t>(v));
  pc::outb(0x3C7, 255);  // reading wraps from entry 255 to entry 0
  for (int i = 0; i < 6; ++i) seen.push_back(pc::inb(0x3C9));
  seen.push_back(pc::inb(0x3C8));
  return 0;
}

TEST(Dac, IndexStateMachineAndSixBitLevels) {
  std::vector<int> seen;
  auto run = run_program({{"T.EXE", program_with(&dac_program, seen)}}, "T.EXE");
  const auto& dac = run.machine->vga().dac;
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 63, 0, 63, 0, 0, 0, 0, 0, 0, 12 + 1}));
  EXPECT_EQ(dac[10].r, 1);
  EXPECT_EQ(dac[11].r, 63);
  EXPECT_EQ(dac[11].g, 0);
  EXPECT_EQ(dac[12].r, 9);
  EXPECT_EQ(dac[12].b, 9);
}

int status_program(std::vector<int>& seen) {
  // Sample Input Status 1 once a microsecond over two whole frames. (The empty busy loop between
  // the reads keeps the machine from passing over reads that would see no change.)
  for (int i = 0; i < 29000; ++i) {
    seen.push_back(pc::inb(0x3DA) & 0x09);
    pc::busy_loop(0);
  }
  return 0;
}

TEST(InputStatus, RetraceAndBlankingFollowTheRaster) {
  std::vector<int> seen;
  run_program({{"T.EXE", program_with(&status_program, seen)}}, "T.EXE");
  int retrace_runs = 0, longest_retrace = 0, run_length = 0, blank = 0, enabled = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const int s = seen[i];
    if (s & 8) {
      EXPECT_EQ(s & 1, 1) << "the retrace is always blanked";
    }
    if (s & 1) ++blank; else ++enabled;
    if (s & 8) {
      if (i == 0 || !(seen[i - 1] & 8)) ++retrace_runs, run_length = 0;
      longest_retrace = std::max(longest_retrace, ++run_length);
    }
  }
  // 29 ms of samples at 1 us: two retraces of two 31.8 us lines each.
  EXPECT_EQ(retrace_runs, 2);
  EXPECT_NEAR(longest_retrace, 64, 2);
  // Shown lines are blanked 160 of 800 dots, and lines 400-448 throughout: 0.2 x 400/449 + 49/449.
  EXPECT_NEAR(static_cast<double>(blank) / (blank + enabled), 0.2 * 400 / 449 + 49.0 / 449, 0.01);
}

// When the retrace began, and when the display came back after it.
int poll_loop_program(std::vector<int>& seen) {
  while (!(pc::inb(0x3DA) & 8)) {}
  seen.push_back(static_cast<int>(vpc::current_machine().now()));
  while (pc::inb(0x3DA) & 8) {}
  while (pc::inb(0x3DA) & 1) {}
  seen.push_back(static_cast<int>(vpc::current_machine().now()));
  return 0;
}
int poll_call_program(std::vector<int>& seen) {
  pc::poll_port(0x3DA, 8, 8);
  seen.push_back(static_cast<int>(vpc::current_machine().now()));
  pc::poll_port(0x3DA, 8, 0);
  pc::poll_port(0x3DA, 1, 0);
  seen.push_back(static_cast<int>(vpc::current_machine().now()));
  return 0;
}

TEST(InputStatus, PollingCallEndsWhenTheLoopWould) {
  std::vector<int> loop, call;
  run_program({{"T.EXE", program_with(&poll_loop_program, loop)}}, "T.EXE");
  run_program({{"T.EXE", program_with(&poll_call_program, call)}}, "T.EXE");
  ASSERT_EQ(loop.size(), 2u);
  EXPECT_EQ(call, loop);
  const vpc::Nanos loop0 = loop[0];
  EXPECT_GT(loop0, vpc::retrace_start(0) - 1);
  EXPECT_LT(loop0, vpc::retrace_start(0) + 2000);
}

// Every wait on Input Status 1 ends at the first read that sees what it waits for: the read one
// port access before it did not, from whatever point of the frame the wait starts, whether the
// program loops on the port itself or asks for the polling call.
TEST(InputStatus, AWaitEndsAtTheFirstReadThatSeesItsBit) {
  struct Case {
    const char* what;
    uint8_t mask, want;
  } cases[] = {{"retrace begins", 0x08, 0x08}, {"retrace ends", 0x08, 0x00},
               {"display enabled", 0x01, 0x00}, {"blanking begins", 0x01, 0x01}};
  for (const Case& c : cases) {
    for (bool loop : {false, true}) {
      for (long start_us : {0L, 3L, 13'000L, 13'760L, 14'200L}) {
        vpc::Nanos ended = 0;
        run_program({{"T.EXE",
                      [&](std::string_view) {
                        pc::busy_loop(start_us);
                        // Once from where the frame stands, and again from the moment it changed.
                        for (int pass = 0; pass < 2; ++pass) {
                          if (loop) {
                            while ((pc::inb(0x3DA) & c.mask) != c.want) {
                            }
                          } else {
                            pc::poll_port(0x3DA, c.mask, c.want);
                          }
                          ended = vpc::current_machine().now();
                          if (pass == 0) pc::poll_port(0x3DA, c.mask, static_cast<uint8_t>(c.want ^ c.mask));
                        }
                        return 0;
                      }}},
                    "T.EXE");
        SCOPED_TRACE(std::string(c.what) + (loop ? ", a loop of reads" : ", the polling call") + ", from " +
                     std::to_string(start_us) + " us");
        EXPECT_EQ(vpc::Vga::status_at(ended) & c.mask, c.want);
        EXPECT_NE(vpc::Vga::status_at(ended - vpc::cost::kPortAccess) & c.mask, c.want);
      }
    }
  }
}

void count_tick(void* ticks) { ++*static_cast<int*>(ticks); }

int tick_program(int& user_ticks) {
  const pc::Vector old = pc::dos_get_vector(0x1C);
  pc::dos_set_vector(0x1C, &count_tick, &user_ticks);
  pc::busy_loop(10'000'000);  // ten seconds
  pc::dos_set_vector(0x1C, old);
  return 0;
}

TEST(Timer, EighteenPointTwoTicksASecondEachCallingTheUserHook) {
  int user_ticks = 0;
  auto run = run_program({{"T.EXE", program_with(&tick_program, user_ticks)}}, "T.EXE");
  const uint32_t ticks = run.machine->bda_word(pc::bda::kTickCount);
  EXPECT_EQ(ticks, 182u);  // 1193182 / 65536 x 10 s
  EXPECT_EQ(user_ticks, 182);
  EXPECT_TRUE(run.machine->vectors().restored());
}

int pause_program(std::vector<int>& seen) {
  for (unsigned ms : {0u, 1u, 55u, 1000u}) {
    const vpc::Nanos before = vpc::current_machine().now();
    pc::delay_ms(ms);
    seen.push_back(static_cast<int>((vpc::current_machine().now() - before) / 1000));
  }
  return 0;
}

TEST(Pause, MillisecondsFromTheTimerCount) {
  std::vector<int> seen;
  run_program({{"T.EXE", program_with(&pause_program, seen)}}, "T.EXE");
  ASSERT_EQ(seen.size(), 4u);
  // A millisecond is reckoned as 1193 timer counts.
  const unsigned ms[] = {0, 1, 55, 1000};
  for (int i = 0; i < 4; ++i) {
    const double expected = ms[i] * 1193.0 / 1.193182;
    EXPECT_NEAR(seen[i], expected, 20) << "pause of " << ms[i] << " ms";
  }
}

int timer_read_program(std::vector<int>& seen) {
  // Channel 0 runs the BIOS's square wave: it counts down by two from 65536, twice a tick; a
  // latch freezes the value being read.
  pc::outb(0x43, 0x00);
  const int a = pc::inb(0x40) | pc::inb(0x40) << 8;
  pc::busy_loop(1000);  // 1 ms: 1193 counts
  pc::outb(0x43, 0x00);
  const int b = pc::inb(0x40) | pc::inb(0x40) << 8;
  // Latched in a loop for a tick, the counts OR-ed together: all even, FFFEh the highest.
  int any = 0;
  for (int i = 0; i < 60'000; ++i) {
    pc::outb(0x43, 0x00);
    any |= pc::inb(0x40) | pc::inb(0x40) << 8;
  }
  seen = {a, b, any};
  return 0;
}

TEST(Timer, LatchAndReadGiveTheDownCountOfTheSquareWave) {
  std::vector<int> seen;
  run_program({{"T.EXE", program_with(&timer_read_program, seen)}}, "T.EXE");
  ASSERT_EQ(seen.size(), 3u);
  const int elapsed = (seen[0] - seen[1] + 0x10000) % 0x10000;
  EXPECT_NEAR(elapsed, 2 * (1193 + 4), 6);  // the 1 ms and the four port accesses between, by two
  EXPECT_EQ(seen[2], 0xFFFE);
}

int speaker_program(std::string_view) {
  pc::outb(0x43, 0xB6);
  pc::outb(0x42, 4554 & 0xFF);
  pc::outb(0x42, 4554 >> 8);
  pc::outb(0x61, pc::inb(0x61) | 3);
  pc::busy_loop(100);
  pc::outb(0x61, pc::inb(0x61) & 0xFC);
  return 0;
}

TEST(Speaker, TraceReportsToneAndSilence) {
  std::vector<vpc::TraceEvent> events;
  run_program({{"T.EXE", &speaker_program}}, "T.EXE", "", "", vpc::kNever, "",
              [&events](vpc::MachineConfig& c) { c.trace = [&events](const vpc::TraceEvent& e) { events.push_back(e); }; });
  std::vector<std::pair<bool, double>> speaker;
  for (const auto& e : events) {
    if (e.event != "speaker") continue;
    const bool on = std::get<bool>(e.fields[0].second);
    speaker.emplace_back(on, on ? std::get<double>(e.fields[1].second) : 0.0);
  }
  ASSERT_EQ(speaker.size(), 2u);
  EXPECT_TRUE(speaker[0].first);
  EXPECT_NEAR(speaker[0].second, 262.0, 0.1);
  EXPECT_FALSE(speaker[1].first);
}

}  // namespace

namespace {

int fast_timer_pause_program(std::vector<int>& seen) {
  // With channel 0 at 10 kHz the count half carries no time: 1 ms lasts until the next tick.
  pc::outb(0x43, 0x34);
  pc::outb(0x40, 119);
  pc::outb(0x40, 0);
  const uint32_t before = pc::bios_tick_count();
  for (int i = 0; i < 8; ++i) pc::delay_ms(1);
  seen = {static_cast<int>(pc::bios_tick_count() - before)};
  pc::outb(0x43, 0x36);
  pc::outb(0x40, 0);
  pc::outb(0x40, 0);
  return 0;
}

struct FastTimer {
  int irq_count = 0;
  pc::Vector bios_timer;
};
void fast_timer_handler(void* context) {
  // Every 546th interrupt goes on to the BIOS, which keeps the tick at its usual pace.
  FastTimer& t = *static_cast<FastTimer*>(context);
  if (++t.irq_count % 546 == 0) {
    pc::call_vector(t.bios_timer);
  } else {
    pc::outb(0x20, 0x20);
  }
}

int fast_timer_with_handler(std::vector<int>& seen) {
  FastTimer timer;
  timer.bios_timer = pc::dos_get_vector(0x08);
  pc::dos_set_vector(0x08, &fast_timer_handler, &timer);
  const int result = fast_timer_pause_program(seen);
  pc::dos_set_vector(0x08, timer.bios_timer);
  return result;
}

TEST(Pause, WithTheTimerRunningFastEachMillisecondLastsToTheNextTick) {
  std::vector<int> seen;
  auto run = run_program({{"T.EXE", program_with(&fast_timer_with_handler, seen)}}, "T.EXE");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], 8);
  EXPECT_TRUE(run.machine->vectors().restored());
}

}  // namespace
