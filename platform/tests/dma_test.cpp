// The DMA controllers as a program and a card meet them: what a card is given from guest memory
// as the program set the channel up, and what the program reads back of it.
#include "platform/devices/dma.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"

namespace {

using vpc::Dma;
using vpc::Nanos;

// Guest memory of 256 KB and the two controllers over it, with helpers that act as the program
// (out, in, program, read_back) or as the card (take). The helpers work at time 0.
struct Controllers {
  std::vector<uint8_t> memory = std::vector<uint8_t>(0x40000);
  Dma dma;
  Controllers() {
    // The i * 7 part alone repeats every 256 bytes, so all 64 KB pages would look alike. Adding
    // the page number makes a transfer from the wrong page show: 10000h holds 1 and 20000h holds
    // 2.
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 7 + (i >> 16));
    // The controller gets a raw pointer, so the vector must not be resized after this.
    dma.set_memory(memory.data(), memory.size());
  }
  void out(uint16_t port, uint8_t v) { dma.write_port(port, v, 0); }
  uint8_t in(uint16_t port) { return dma.read_port(port, 0); }
  // As a driver does it: mask, mode, flip-flop, address, page, count, unmask.
  void program(int ch, uint32_t linear, uint16_t units, uint8_t mode) {
    const bool words = ch >= 4;
    const int n = ch & 3;
    // The word controller's registers lie two ports apart: for channel 5, n is 1, its address is
    // at C4h and its count at C6h.
    const auto reg = [&](int r) { return static_cast<uint16_t>(words ? 0xC0 + 2 * r : r); };
    const auto control = [&](int r) { return static_cast<uint16_t>(words ? 0xD0 + 2 * r : 0x08 + r); };
    // The page ports follow no arithmetic order, so they are looked up by channel.
    static constexpr uint16_t kPage[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
    // Bit 2 sets the mask, which keeps the channel from running while it is only half set up.
    out(control(2), static_cast<uint8_t>(0x04 | n));
    out(control(3), static_cast<uint8_t>(mode | n));
    // Any write here resets the flip-flop, so that the next byte is taken as a low byte.
    out(control(4), 0);
    // Word channels hold a word address, linear bits 1 to 16: 3FFFCh gives FFFEh, and the page
    // register supplies the bits above.
    const uint32_t address = words ? (linear >> 1) & 0xFFFF : linear & 0xFFFF;
    out(reg(2 * n), address & 0xFF);
    out(reg(2 * n), static_cast<uint8_t>(address >> 8));
    out(kPage[ch], static_cast<uint8_t>(linear >> 16));
    // The register holds one less than the number of units, so 4 units are written as 3.
    out(reg(2 * n + 1), static_cast<uint8_t>((units - 1) & 0xFF));
    out(reg(2 * n + 1), static_cast<uint8_t>((units - 1) >> 8));
    out(control(2), static_cast<uint8_t>(n));
  }
  uint16_t read_back(int ch, bool count) {
    const bool words = ch >= 4;
    const uint16_t port =
        static_cast<uint16_t>(words ? 0xC0 + 4 * (ch & 3) + (count ? 2 : 0) : 2 * ch + (count ? 1 : 0));
    out(words ? 0xD8 : 0x0C, 0);
    // The low byte is read in its own statement because C++ does not fix the order in which the
    // operands of | are evaluated.
    const uint8_t lo = in(port);
    return static_cast<uint16_t>(lo | in(port) << 8);
  }
  std::vector<uint8_t> take(int ch, std::size_t units) {
    std::vector<uint8_t> got(units * (ch >= 4 ? 2 : 1));
    // The controller returns the units it moved, which may be fewer than asked for, so the buffer
    // is cut to what really arrived.
    got.resize(dma.read(ch, got.data(), units, 0) * (ch >= 4 ? 2 : 1));
    return got;
  }
  std::vector<uint8_t> bytes(uint32_t from, std::size_t n, int step = 1) const {
    std::vector<uint8_t> v;
    for (std::size_t i = 0; i < n; ++i)
      v.push_back(memory[from + static_cast<uint32_t>(step * static_cast<int>(i))]);
    return v;
  }
};

constexpr uint8_t kRead = Dma::kFromMemory | Dma::kSingle;

TEST(Dma, SingleCycleStopsAtTerminalCountAndMasksItself) {
  Controllers c;
  c.program(1, 0x12340, 4, kRead);
  EXPECT_EQ(c.take(1, 3), c.bytes(0x12340, 3));
  EXPECT_EQ(c.read_back(1, false), 0x2343);
  EXPECT_EQ(c.read_back(1, true), 0);  // one unit left
  EXPECT_EQ(c.take(1, 5), c.bytes(0x12343, 1)) << "only what the count allowed";
  EXPECT_EQ(c.read_back(1, true), 0xFFFF);
  EXPECT_EQ(c.in(0x08) & 0x0F, 0x02) << "terminal count of channel 1";
  EXPECT_EQ(c.in(0x08) & 0x0F, 0x00) << "cleared by the read";
  // Channels 0, 2 and 3 were never unmasked, so the new bit here is channel 1's.
  EXPECT_EQ(c.in(0x0F) & 0x0F, 0x0F) << "masked by the end of its transfer";
  EXPECT_TRUE(c.take(1, 1).empty());
}

TEST(Dma, AutoInitialiseStartsAgainFromTheBase) {
  Controllers c;
  c.program(3, 0x20000, 3, kRead | Dma::kAutoInit);
  const auto base = c.bytes(0x20000, 3);
  std::vector<uint8_t> want = base;
  want.insert(want.end(), base.begin(), base.end());
  want.push_back(base[0]);
  // Seven units from a block of three run through it twice and one unit into a third pass, which
  // leaves the address at base + 1 and the count at 2 - 1.
  EXPECT_EQ(c.take(3, 7), want);
  EXPECT_EQ(c.read_back(3, false), 0x0001);
  EXPECT_EQ(c.read_back(3, true), 1);
}

TEST(Dma, DecrementingAddressRunsDownwardAndWrapsInItsPage) {
  Controllers c;
  c.program(0, 0x10001, 4, kRead | Dma::kDecrement);
  // Only the 16-bit address counts down, from 0000h to FFFFh, while the page stays 1: the third
  // byte is at 1FFFFh and not at 0FFFFh.
  EXPECT_EQ(c.take(0, 4), (std::vector<uint8_t>{c.memory[0x10001], c.memory[0x10000], c.memory[0x1FFFF],
                                                c.memory[0x1FFFE]}))
      << "an 8-bit channel stays in its 64 KB page";
}

TEST(Dma, WordChannelsAddressWordsInPagesOf128K) {
  Controllers c;
  // Page 03h: its lowest bit is not used, so word FFFEh is at 20000h + 2 x FFFEh.
  c.program(5, 0x3FFFC, 4, kRead);
  // The words are FFFEh, FFFFh, 0000h and 0001h, so the last two come from the start of the 128 KB
  // page.
  EXPECT_EQ(c.take(5, 4), (std::vector<uint8_t>{c.memory[0x3FFFC], c.memory[0x3FFFD], c.memory[0x3FFFE],
                                                c.memory[0x3FFFF], c.memory[0x20000], c.memory[0x20001],
                                                c.memory[0x20002], c.memory[0x20003]}));
  EXPECT_EQ(c.read_back(5, true), 0xFFFF);
  EXPECT_EQ(c.in(0xD0) & 0x0F, 0x02) << "channel 5 is the second of the word controller";
}

TEST(Dma, TransfersToMemoryAndVerifyOnlyCount) {
  Controllers c;
  c.program(1, 0x100, 3, Dma::kToMemory | Dma::kSingle);
  const uint8_t in[3] = {0xA1, 0xB2, 0xC3};
  EXPECT_EQ(c.dma.write(1, in, 3, 0), 3u);
  EXPECT_EQ(c.bytes(0x100, 3), (std::vector<uint8_t>{0xA1, 0xB2, 0xC3}));
  c.program(1, 0x200, 2, Dma::kVerify | Dma::kSingle);
  const auto before = c.bytes(0x200, 2);
  // Verify reports both units as moved but stores nothing. The fill pattern has 0 and 7 here, so a
  // stored A1h or B2h would show.
  EXPECT_EQ(c.dma.write(1, in, 2, 0), 2u);
  EXPECT_EQ(c.bytes(0x200, 2), before);
}

TEST(Dma, MasterClearMasksEveryChannelOfItsController) {
  Controllers c;
  c.program(1, 0x100, 8, kRead);
  c.program(5, 0x100, 8, kRead);
  c.out(0x0D, 0);
  EXPECT_FALSE(c.dma.ready(1));
  EXPECT_TRUE(c.dma.ready(5));
  c.out(0xDE, 0x0F);  // all four word channels masked at once
  EXPECT_FALSE(c.dma.ready(5));
  c.out(0xDC, 0);
  // Clearing the masks is enough: the channel's earlier set-up is still there.
  EXPECT_TRUE(c.dma.ready(5));
}

TEST(Dma, MemoryPastTheEndReadsAsTheFloatingBus) {
  Controllers c;
  c.program(1, 0x3FFFF, 2, kRead);
  // The address wraps inside page 3, so counting up cannot leave memory here; only a page beyond
  // it, such as 9, reaches the floating bus.
  EXPECT_EQ(c.take(1, 2), (std::vector<uint8_t>{c.memory[0x3FFFF], c.memory[0x30000]}));
  c.program(1, 0x90000, 1, kRead);
  EXPECT_EQ(c.take(1, 1), std::vector<uint8_t>{0xFF});
}

// A card that takes one byte every microsecond.
struct PacedCard : vpc::DmaDevice {
  Dma* dma = nullptr;
  // The time up to which bytes have been taken. It moves on with each byte, so a repeated call for
  // the same time takes nothing twice.
  Nanos done = 0;
  void catch_up(Nanos t) override {
    uint8_t b;
    // Part of a microsecond is left for the next call; by 25,000 ns exactly 25 bytes are taken.
    for (; done + 1000 <= t; done += 1000) dma->read(1, &b, 1, done);
  }
};

TEST(Dma, ReadBackSeesTheCardWhereItIsAtThatTime) {
  Controllers c;
  PacedCard card;
  card.dma = &c.dma;
  c.dma.connect(1, &card);
  c.program(1, 0x1000, 100, kRead);
  c.dma.write_port(0x0C, 0, 0);
  const uint8_t low = c.dma.read_port(0x03, 25'000);
  // Read at the same time as the low byte, so the card does not move in between and both halves
  // belong to one count.
  const uint8_t high = c.dma.read_port(0x03, 25'000);
  EXPECT_EQ(low | high << 8, 99 - 25) << "25 bytes taken by then";
}

}  // namespace
