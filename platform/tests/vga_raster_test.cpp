// Each mode's own refresh, from its vertical timing: the frames a second of the VGA modes, of a
// program's own CRTC timing and of the SVGA modes, and the card's vertical retrace interrupt.
#include <gtest/gtest.h>

#include "platform/bios/vbe.h"
#include "platform/testing.h"

namespace {

using vpc::testing::program_with;
using vpc::testing::run_program;

struct RefreshCase {
  const char* what;
  uint16_t mode;        // below 100h a VGA mode, else a VESA mode
  bool mode_x = false;  // mode 13h reprogrammed to 320x240 as the demos do
  double frames;        // in one second
};

struct Seen {
  RefreshCase plan;
  uint64_t frames = 0;
};

int refresh_program(Seen& s) {
  auto& m = vpc::current_machine();
  if (s.plan.mode >= 0x100) {
    vpc::cpu::Registers r;
    r.set_ax(0x4F02);
    r.set_bx(s.plan.mode);
    vpc::bios::vbe_service(m, r);
  } else {
    pc::bios_set_mode(static_cast<uint8_t>(s.plan.mode));
  }
  if (s.plan.mode_x) {
    pc::outb(0x3D4, 0x11);
    pc::outb(0x3D5, 0x2C);  // unprotect
    for (uint16_t w : {0x0D06, 0x3E07, 0xEA10, 0xAC11, 0xDF12}) {
      pc::outb(0x3D4, static_cast<uint8_t>(w));
      pc::outb(0x3D5, static_cast<uint8_t>(w >> 8));
    }
  }
  m.advance_to(m.now() + 100 * vpc::kMillisecond);
  const uint64_t first = m.frames();
  m.advance_to(m.now() + vpc::kSecond);
  s.frames = m.frames() - first;
  return 0;
}

class Refresh : public ::testing::TestWithParam<RefreshCase> {};

TEST_P(Refresh, FramesComeAtTheModesOwnRate) {
  Seen s{GetParam()};
  auto run = run_program({{"T.EXE", program_with(&refresh_program, s)}}, "T.EXE");
  ASSERT_EQ(run.result.exit_status, 0);
  EXPECT_NEAR(static_cast<double>(s.frames), s.plan.frames, 1.0) << s.plan.what;
}

INSTANTIATE_TEST_SUITE_P(Modes, Refresh,
                         ::testing::Values(RefreshCase{"text", 0x03, false, 70.09},
                                           RefreshCase{"mode 13h", 0x13, false, 70.09},
                                           RefreshCase{"CGA 320x200", 0x04, false, 70.09},
                                           RefreshCase{"640x350", 0x10, false, 70.09},
                                           RefreshCase{"640x480x16", 0x12, false, 59.94},
                                           RefreshCase{"mode X", 0x13, true, 59.94},
                                           RefreshCase{"VESA 640x400", 0x100, false, 70.09},
                                           RefreshCase{"VESA 640x480", 0x101, false, 59.94},
                                           RefreshCase{"VESA 800x600", 0x103, false, 60.32},
                                           RefreshCase{"VESA 1024x768", 0x117, false, 60.0},
                                           RefreshCase{"VESA 1280x1024", 0x107, false, 60.02}));

// The retrace interrupt on IRQ 2: the handler counts, reads Input Status 0, clears and re-arms
// the interrupt through CRTC 11h and ends it at the controller.
struct RetracePlan {
  uint8_t mode;
  uint8_t crtc11_bits;  // bits 4 and 5 as the program leaves them
  int interrupts = 0;
  int pending_seen = 0;
};

void retrace_handler(void* context) {
  auto& p = *static_cast<RetracePlan*>(context);
  ++p.interrupts;
  if (pc::inb(0x3C2) & 0x80) ++p.pending_seen;
  pc::outb(0x3D4, 0x11);
  const uint8_t v = pc::inb(0x3D5);
  pc::outb(0x3D5, static_cast<uint8_t>(v & ~0x10));
  pc::outb(0x3D5, v);
  pc::outb(0x20, 0x20);
}

int retrace_program(RetracePlan& p) {
  pc::bios_set_mode(p.mode);
  pc::dos_set_vector(0x0A, &retrace_handler, &p);
  pc::outb(0x3D4, 0x11);
  const uint8_t v = pc::inb(0x3D5);
  pc::outb(0x3D5, static_cast<uint8_t>((v & ~0x30) | p.crtc11_bits));
  auto& m = vpc::current_machine();
  m.advance_to(m.now() + vpc::kSecond);
  return 0;
}

TEST(RetraceInterrupt, ComesOnIrq2AtEachRetraceWhileEnabledAndArmed) {
  struct Case {
    uint8_t mode, bits;
    int low, high;
  } cases[] = {
      {0x03, 0x10, 69, 71},  // enabled (bit 5 clear) and armed (bit 4 set)
      {0x12, 0x10, 59, 60},  // at the mode's 60 Hz
      {0x03, 0x30, 0, 0},    // disabled
      {0x03, 0x00, 0, 0},    // held cleared
  };
  for (const Case& c : cases) {
    RetracePlan plan{c.mode, c.bits};
    auto run = run_program({{"T.EXE", program_with(&retrace_program, plan)}}, "T.EXE");
    ASSERT_EQ(run.result.exit_status, 0);
    EXPECT_GE(plan.interrupts, c.low) << int{c.mode} << " " << int{c.bits};
    EXPECT_LE(plan.interrupts, c.high) << int{c.mode} << " " << int{c.bits};
    EXPECT_EQ(plan.pending_seen, plan.interrupts) << "Input Status 0 bit 7";
  }
}

TEST(Raster, ACopyOfTheCardTellsNoMachine) {
  vpc::Vga card;
  int told = 0;
  card.retimed = [&told] { ++told; };
  vpc::Vga copy = card;
  copy.set_mode(0x12, nullptr, 1000);
  EXPECT_EQ(told, 0);
  card.set_mode(0x12, nullptr, 1000);
  EXPECT_EQ(told, 1) << "70 Hz to 60 Hz";
  card.set_mode(0x11, nullptr, 2000);
  EXPECT_EQ(told, 1) << "the same timing";
}

// A program timing the retrace through Input Status 1 sees the mode's own frame, and its
// retrace as long as the mode's timing makes it.
struct PollPlan {
  uint8_t mode;
  vpc::Nanos frame = 0, retrace = 0;
};

int poll_program(PollPlan& p) {
  pc::bios_set_mode(p.mode);
  auto& m = vpc::current_machine();
  const auto wait_for = [&](bool in_retrace) {
    while (((pc::inb(0x3DA) & 0x08) != 0) != in_retrace) {
    }
    return m.now();
  };
  wait_for(false);
  const vpc::Nanos first = wait_for(true);
  const vpc::Nanos ended = wait_for(false);
  const vpc::Nanos second = wait_for(true);
  p.frame = second - first;
  p.retrace = ended - first;
  return 0;
}

TEST(Raster, InputStatusShowsEachModesFrameAndRetrace) {
  struct Case {
    uint8_t mode;
    double frame_ms, retrace_us;
  } cases[] = {
      {0x03, 1000.0 / 70.0863, 2 * 31.778},  // 449 lines, 2 of retrace
      {0x12, 1000.0 / 59.9405, 2 * 31.778},  // 525 lines, 2 of retrace
      {0x10, 1000.0 / 70.0863, 2 * 31.778},
  };
  for (const Case& c : cases) {
    PollPlan plan{c.mode};
    auto run = run_program({{"T.EXE", program_with(&poll_program, plan)}}, "T.EXE");
    ASSERT_EQ(run.result.exit_status, 0);
    EXPECT_NEAR(static_cast<double>(plan.frame) / 1e6, c.frame_ms, 0.005) << int{c.mode};
    EXPECT_NEAR(static_cast<double>(plan.retrace) / 1e3, c.retrace_us, 2.5) << int{c.mode};
  }
}

}  // namespace
