// The colour table: rotations of the cycling slots, their delays, the fades.
#include <gtest/gtest.h>

#include <algorithm>

#include "loader/tests/fixture.h"

namespace {

using loader::LoaderState;
using loader::testing::run_routine;

// Every entry gets levels of its own: red the low six bits of its number, green the high two.
void tag_all_entries() {
  pc::outb(0x3C8, 0);
  for (int i = 0; i < 256; ++i) {
    pc::outb(0x3C9, static_cast<uint8_t>(i & 63));
    pc::outb(0x3C9, static_cast<uint8_t>(i >> 6));
    pc::outb(0x3C9, 0);
  }
}
int tag_of(const vpc::Rgb6& c) { return c.r | c.g << 6; }

TEST(Palette, RotationsOverTheRing) {
  struct Case {
    int low, high;
    bool toward_low;
  } cases[] = {{64, 96, true}, {97, 128, false}, {250, 5, true}, {250, 5, false}, {10, 10, true}, {10, 10, false}};
  for (const auto& c : cases) {
    auto r = run_routine([&](LoaderState&) {
      tag_all_entries();
      if (c.toward_low) {
        loader::rotate_toward_low(static_cast<uint8_t>(c.low), static_cast<uint8_t>(c.high));
      } else {
        loader::rotate_toward_high(static_cast<uint8_t>(c.low), static_cast<uint8_t>(c.high));
      }
    });
    // The ring: low up to high, on from 255 to 0; low equal to high is every other entry.
    std::vector<int> ring;
    if (c.low == c.high) {
      for (int k = 1; k < 256; ++k) ring.push_back((c.low + k) & 0xFF);
    } else {
      for (int e = c.low;; e = (e + 1) & 0xFF) {
        ring.push_back(e);
        if (e == c.high) break;
      }
    }
    std::vector<int> want(256);
    for (int i = 0; i < 256; ++i) want[i] = i;
    const int n = static_cast<int>(ring.size());
    for (int k = 0; k < n; ++k) want[ring[k]] = c.toward_low ? ring[(k + 1) % n] : ring[(k + n - 1) % n];
    const auto& dac = r.run.machine->vga().dac;
    for (int i = 0; i < 256; ++i) ASSERT_EQ(tag_of(dac[i]), want[i]) << c.low << "-" << c.high << " entry " << i;
    EXPECT_FALSE(r.run.machine->timeline().interrupts_enabled() == false);
  }
}

TEST(Palette, DelaysCountFrames) {
  struct Case {
    uint8_t delay, mode;
    int rotations_in_20;
  } cases[] = {{0, 0, 20}, {1, 1, 20}, {5, 0, 4}, {200, 0, 20}, {7, 2, 0}, {2, 9, 10}};
  for (const auto& c : cases) {
    int rotations = 0;
    run_routine([&](LoaderState& s) {
      for (auto& slot : s.slots) slot.mode = 2;
      s.slots[7] = {200, 201, c.delay, c.mode, 0};
      tag_all_entries();
      int last = 200;
      for (int f = 0; f < 20; ++f) {
        loader::cycle_step();
        pc::outb(0x3C7, 200);
        const int now = pc::inb(0x3C9) | pc::inb(0x3C9) << 6;
        if (now != last) ++rotations;
        last = now;
      }
    });
    EXPECT_EQ(rotations, c.rotations_in_20) << "delay " << int(c.delay) << " mode " << int(c.mode);
  }
}

TEST(Palette, FadesTakeSixtyFourSteps) {
  uint64_t frames_in = 0, frames_black = 0;
  std::array<vpc::Rgb6, 256> after_in{}, after_black{};
  run_routine([&](LoaderState&) {
    uint64_t f0 = vpc::current_machine().frames();
    loader::fade_in_picture();
    frames_in = vpc::current_machine().frames() - f0;
    after_in = vpc::current_machine().vga().dac;
    f0 = vpc::current_machine().frames();
    loader::fade_to_black();
    frames_black = vpc::current_machine().frames() - f0;
    after_black = vpc::current_machine().vga().dac;
  });
  // The second of the two waits a step finds the retrace still in progress and returns at once;
  // the fade in also copies the whole picture first, which takes the ISA bus more than a frame.
  EXPECT_EQ(frames_in, 65u);
  EXPECT_EQ(frames_black, 64u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(after_in[i].r, loader::kPictureBlock[i * 3]) << i;
    EXPECT_EQ(after_in[i].b, loader::kPictureBlock[i * 3 + 2]) << i;
    EXPECT_EQ(after_black[i].r | after_black[i].g | after_black[i].b, 0) << i;
  }
}

TEST(Palette, FadeInOfAClearedPictureStaysBlack) {
  // At every retrace of the fade the screen shows only colour 0, which the palette keeps black.
  struct Watch : vpc::Frontend {
    bool lit = false;
    void retrace(vpc::Machine& m) override {
      const auto& fb = m.vga().frame_buffer;
      for (int i = 0; i < 64000; ++i) {
        const auto& c = m.vga().dac[fb[i]];
        if (c.r | c.g | c.b) lit = true;
      }
    }
  } watch;
  run_routine([](LoaderState& s) { s.picture.fill(0), loader::fade_in_picture(); }, "[END]", nullptr,
              [&](vpc::MachineConfig& c) { c.frontend = &watch; });
  EXPECT_EQ(loader::kPictureBlock[0] | loader::kPictureBlock[1] | loader::kPictureBlock[2], 0);
  EXPECT_FALSE(watch.lit);
}

TEST(Palette, FadeOutKeepsTheBandRunning) {
  auto r = run_routine([](LoaderState&) { loader::fade_out_running(); });
  EXPECT_EQ(r.state->band.band_top, 165 - 63);  // a frame after every step but the last
  for (const auto& c : r.run.machine->vga().dac) ASSERT_EQ(c.r | c.g | c.b, 0);
}

}  // namespace
