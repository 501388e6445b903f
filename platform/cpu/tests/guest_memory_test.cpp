// The machine's memory laid out for a core: a guest's store reaches conventional memory, wraps
// round at 1 MB, and reaches the VGA as the card decodes it in the mode it is in.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/cpu/engine.h"
#include "platform/cpu/engine_memory.h"
#include "platform/devices/extended_memory.h"
#include "platform/devices/vga.h"
#include "platform/machine.h"

namespace vpc::cpu {
namespace {

class GuestMemoryTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    engine = make_engine(GetParam());
    if (!engine->available()) GTEST_SKIP() << GetParam() << " cannot be opened here";
    std::ifstream file(std::string(ENGINE_PROGRAMS_DIR) + "/store.bin", std::ios::binary);
    const std::vector<char> code{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(code.empty());
    std::copy(code.begin(), code.end(), memory.begin() + 0x10100);
    vga.set_mode(0x13, rom_font_8x16());
    layout = std::make_unique<GuestMemory>(*engine, memory.data(), vga, &high);
  }
  // Stores AL at ES:DI.
  void store(uint16_t es, uint16_t di, uint8_t value) {
    Registers r;
    r.cs = r.ds = r.ss = 0x1000;
    r.es = es;
    r.edi = di;
    r.eip = 0x100;
    r.esp = 0xFFFE;
    r.eax = value;
    engine->set_registers(r);
    EXPECT_EQ(engine->run(10).reason, StopReason::halted);
  }
  void sequencer(uint8_t index, uint8_t value) {
    vga.write_port(0x3C4, index);
    vga.write_port(0x3C5, value);
  }
  uint8_t plane(int p, uint32_t offset) {
    vga.write_port(0x3CE, 4);  // read map select
    vga.write_port(0x3CF, static_cast<uint8_t>(p));
    return vga.cpu_read(0xA0000 + offset);
  }

  std::vector<uint8_t> memory = std::vector<uint8_t>(Machine::kMemoryBytes);
  Vga vga;
  ExtendedMemory high{1 << 20};
  std::unique_ptr<Engine> engine;
  std::unique_ptr<GuestMemory> layout;
};

TEST_P(GuestMemoryTest, ConventionalMemoryAndTheWrapAtOneMegabyte) {
  store(0x2000, 0x0010, 0x42);
  EXPECT_EQ(memory[0x20010], 0x42);
  store(0xFFFF, 0x0020, 0x99);  // FFFF:0020 is 100010h, which is 10h with A20 off
  EXPECT_EQ(memory[0x10], 0x99);
}

TEST_P(GuestMemoryTest, TheA20GateDecidesWhatLiesAboveOneMegabyte) {
  high.set_a20(true);
  layout->follow_a20();
  store(0xFFFF, 0x0020, 0x5A);  // the start of extended memory now
  EXPECT_EQ(high.bytes()[0x10], 0x5A);
  EXPECT_EQ(memory[0x10], 0);
  high.set_a20(false);
  layout->follow_a20();
  store(0xFFFF, 0x0030, 0x6B);
  EXPECT_EQ(memory[0x20], 0x6B);
  EXPECT_EQ(high.bytes()[0x20], 0);
}

TEST_P(GuestMemoryTest, VideoWindowFollowsTheCardsLayout) {
  store(0xA000, 5, 0x2C);  // mode 13h: chain-4, one pixel a byte
  EXPECT_EQ(vga.cpu_read(0xA0005), 0x2C);
  EXPECT_FALSE(layout->follow_video());
  // Unchained, all four planes enabled: one store writes four pixels.
  sequencer(4, 0x06);
  sequencer(2, 0x0F);
  EXPECT_TRUE(layout->follow_video());
  store(0xA000, 0x40, 0x37);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(plane(p, 0x40), 0x37) << "plane " << p;
  // Back to mode 13h: plain memory again.
  vga.set_mode(0x13, rom_font_8x16());
  EXPECT_TRUE(layout->follow_video());
  store(0xA000, 7, 0x11);
  EXPECT_EQ(vga.cpu_read(0xA0007), 0x11);
}

INSTANTIATE_TEST_SUITE_P(Cores, GuestMemoryTest, testing::Values("x86emu", "unicorn"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace vpc::cpu
