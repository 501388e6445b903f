// The interrupt controller, the interval timer and the attribute controller's flip-flop, driven
// through their ports as a program drives them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/devices/pic.h"
#include "platform/devices/pit.h"
#include "platform/devices/vga.h"

namespace {

// Bit n of each mask stands for level n, so 0x0A means levels 1 and 3 are in service.
struct EoiCase {
  const char* what;
  uint8_t in_service;  // levels in service before the command
  uint8_t command;     // written to port 20h
  uint8_t left;        // levels still in service after it
};

TEST(InterruptController, EndOfInterruptEndsTheRightLevel) {
  // A non-specific command clears the lowest set bit, which is the highest priority: 0x0A becomes
  // 0x08. A specific one names the level in its low three bits, so 63h clears bit 3 and leaves
  // 0x02.
  const EoiCase cases[] = {
      {"non-specific ends the highest priority", 0x0A, 0x20, 0x08},
      {"non-specific with one level", 0x01, 0x20, 0x00},
      {"specific 63h ends level 3", 0x0A, 0x63, 0x02},
      {"specific 61h ends level 1", 0x0A, 0x61, 0x08},
      {"specific for a level not in service", 0x02, 0x64, 0x02},
      {"OCW3 is no end of interrupt", 0x02, 0x0B, 0x02},
  };
  for (const EoiCase& c : cases) {
    vpc::Pic pic;
    pic.isr = c.in_service;
    pic.write_port(vpc::Pic::kCommandPort, c.command, 0);
    EXPECT_EQ(pic.isr, c.left) << c.what;
  }
}

TEST(InterruptController, ALineInServiceHoldsLowerPrioritiesAndItsDeviceSeesIt) {
  vpc::Pic pic;
  pic.imr = 0;
  std::vector<int> ended;
  pic.ended = [&](int level) { ended.push_back(level); };
  // The lower priority is raised first, so pending() giving 1 shows priority at work and not order
  // of arrival.
  pic.line(3).raise();
  pic.line(1).raise();
  ASSERT_EQ(pic.pending(), 1);
  pic.acknowledge(1);
  EXPECT_TRUE(pic.line(1).in_service());
  EXPECT_EQ(pic.pending(), -1) << "level 3 waits while level 1 is in service";
  pic.write_port(vpc::Pic::kCommandPort, 0x0B, 0);  // read the in-service register next
  EXPECT_EQ(pic.read_port(vpc::Pic::kCommandPort, 0), 0x02);
  pic.write_port(vpc::Pic::kCommandPort, 0x20, 0);
  EXPECT_FALSE(pic.line(1).in_service());
  EXPECT_EQ(pic.pending(), 3);
  // Only the end of interrupt reports to the callback; the acknowledge and the 0Bh command added
  // nothing.
  EXPECT_EQ(ended, std::vector<int>{1});
}

// A channel loaded at count 1000 of the input clock and latched `after` counts later.
struct CountCase {
  const char* what;
  uint8_t control;  // channel 0, low then high byte, the mode in bits 1-3
  uint16_t divisor;
  int64_t after;
  uint16_t count;
};

// Latches channel 0 and reads it low byte first. The channel must be set for two-byte access and
// hold no unread latch, since a second latch is ignored and the older count would come back.
uint16_t latched_count(vpc::Pit& pit, int64_t at) {
  const vpc::Nanos t = vpc::time_of_pit_count(at);
  pit.write_port(0x43, 0x00, t);
  const int lo = pit.read_port(0x40, t);
  const int hi = pit.read_port(0x40, t);
  return static_cast<uint16_t>(lo | hi << 8);
}

struct TimerFixture {
  vpc::PortBus bus;
  vpc::Scheduler scheduler;
  vpc::Pic pic;
  vpc::Pit pit;
  // The timer is declared last, so it is destroyed before the bus, scheduler and interrupt line it
  // is attached to.
  TimerFixture() { pit.attach(bus, scheduler, pic.line(0)); }
  // The control byte must come first, as it makes the channel expect a low and then a high byte:
  // 1000 goes out as E8h, 03h.
  void load(uint8_t control, uint16_t divisor, int64_t at) {
    const vpc::Nanos t = vpc::time_of_pit_count(at);
    pit.write_port(0x43, control, t);
    pit.write_port(0x40, static_cast<uint8_t>(divisor), t);
    pit.write_port(0x40, static_cast<uint8_t>(divisor >> 8), t);
  }
};

TEST(IntervalTimer, EachModeCountsAsThe8254) {
  // Mode 2 at 1010 is 10 counts into its second period, hence 990; mode 0 at 1005 is five below
  // zero, FFFBh. Mode 3 drops by two and reloads each half period: at 510 it is 10 into the second
  // half, 1000 - 20. Odd 1001 starts from 1000 and splits into 501 and 500 counts, so it shows 0
  // at 500 and 1000 at 501. Divisor 0 stands for 65536.
  const CountCase cases[] = {
      {"mode 2 counts down by one", 0x34, 1000, 10, 990},
      {"mode 2 reloads after the divisor", 0x34, 1000, 1010, 990},
      {"mode 6 is mode 2", 0x3C, 1000, 10, 990},
      {"mode 0 counts down by one", 0x30, 1000, 10, 990},
      {"mode 0 counts on through zero", 0x30, 1000, 1005, 0xFFFB},
      {"mode 4 counts down by one", 0x38, 1000, 10, 990},
      {"mode 3 counts down by two", 0x36, 1000, 10, 980},
      {"mode 3 reloads at half the period", 0x36, 1000, 510, 980},
      {"mode 7 is mode 3", 0x3E, 1000, 10, 980},
      {"mode 3 odd: the high half a count longer", 0x36, 1001, 500, 0},
      {"mode 3 odd: the low half from the even count", 0x36, 1001, 501, 1000},
      {"mode 3 full divisor", 0x36, 0, 1, 0xFFFE},
  };
  for (const CountCase& c : cases) {
    TimerFixture f;
    // Loading at 1000 and not at 0 shows that counting starts from the load.
    f.load(c.control, c.divisor, 1000);
    EXPECT_EQ(latched_count(f.pit, 1000 + c.after), c.count) << c.what;
  }
}

TEST(IntervalTimer, ALatchHoldsTheCountUntilReadAndASecondLatchWaits) {
  TimerFixture f;
  f.load(0x34, 1000, 0);
  f.pit.write_port(0x43, 0x00, vpc::time_of_pit_count(10));
  f.pit.write_port(0x43, 0x00, vpc::time_of_pit_count(20));  // ignored: the first is not read
  const vpc::Nanos later = vpc::time_of_pit_count(500);
  const int lo = f.pit.read_port(0x40, later);
  const int hi = f.pit.read_port(0x40, later);
  // The value is from the first latch, 1000 - 10; the second would give 980 and the running count
  // 500.
  EXPECT_EQ(lo | hi << 8, 990);
  EXPECT_EQ(latched_count(f.pit, 600), 400) << "after its read the count runs free again";
}

TEST(IntervalTimer, ReadBackGivesTheStatusWithTheOutputPinThenTheCount) {
  TimerFixture f;
  f.load(0x36, 1000, 0);
  // The count is 980 in both halves of the square wave, so only status bit 7, the output pin,
  // tells them apart: B6h is 36h with the pin high.
  for (const auto& [at, status, count] : {std::tuple{10, 0xB6, 980}, std::tuple{510, 0x36, 980}}) {
    const vpc::Nanos t = vpc::time_of_pit_count(at);
    f.pit.write_port(0x43, 0xC2, t);  // latch count and status of channel 0
    EXPECT_EQ(f.pit.read_port(0x40, t), status) << "at " << at;
    const int lo = f.pit.read_port(0x40, t);
    const int hi = f.pit.read_port(0x40, t);
    EXPECT_EQ(lo | hi << 8, count) << "at " << at;
  }
}

TEST(IntervalTimer, ModeZeroInterruptsOnceAndTheSquareWaveEveryPeriod) {
  TimerFixture f;
  f.load(0x30, 1000, 0);
  EXPECT_EQ(f.pit.next_irq0_after(0), vpc::time_of_pit_count(1000));
  // Mode 0 raises its output once, at the end of the count, so nothing follows until the channel
  // is loaded again.
  EXPECT_EQ(f.pit.next_irq0_after(vpc::time_of_pit_count(1001)), vpc::kNever);
  f.load(0x36, 1000, 0);
  EXPECT_EQ(f.pit.next_irq0_after(vpc::time_of_pit_count(1001)), vpc::time_of_pit_count(2000));
}

TEST(AttributeController, ReadingInputStatusSendsTheNextWriteToTheIndex) {
  vpc::Vga vga;
  vga.write_port(0x3C0, 0x05, 0);  // index 5: the next write is its data
  (void)vga.read_port(0x3DA, 0);   // ... unless Input Status 1 is read first
  // Had the read not reset the flip-flop, 31h would land in palette entry 5 and 2Ah would be taken
  // as an index, leaving the overscan unset.
  vga.write_port(0x3C0, 0x31, 0);  // index 11h (overscan), the palette source bit kept
  vga.write_port(0x3C0, 0x2A, 0);
  EXPECT_EQ(vga.overscan, 0x2A);
  EXPECT_EQ(vga.attribute_palette[5], 5) << "entry 5 keeps its power-on value";
  EXPECT_TRUE(vga.palette_source);
}

}  // namespace
