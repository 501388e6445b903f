// The two views of the interrupt vectors and whether a run gave back what it took.
#include <gtest/gtest.h>

#include "platform/machine.h"

namespace {

void nothing(void*) {}

TEST(VectorTable, GuestEntryIsWrittenInMemoryAndCountsUntilPutBack) {
  vpc::Machine m{vpc::MachineConfig{}};
  vpc::VectorTable& t = m.vectors();
  const uint32_t rom = t.guest(0x1C);
  ASSERT_TRUE(t.in_rom(0x1C));
  ASSERT_TRUE(t.restored());

  t.set_guest(0x1C, 0x1234, 0x0010);
  const uint8_t* entry = m.memory() + 0x1C * 4;
  EXPECT_EQ(entry[0], 0x10);
  EXPECT_EQ(entry[1], 0x00);
  EXPECT_EQ(entry[2], 0x34);
  EXPECT_EQ(entry[3], 0x12);
  EXPECT_EQ(t.guest(0x1C), 0x12340010u);
  EXPECT_FALSE(t.in_rom(0x1C));
  EXPECT_FALSE(t.restored());
  // A built-in program finds a handler that leads to the guest's code, not the machine's own.
  EXPECT_NE(t.vector(0x1C), t.host(0x1C));

  t.set_guest(0x1C, static_cast<uint16_t>(rom >> 16), static_cast<uint16_t>(rom));
  EXPECT_TRUE(t.in_rom(0x1C));
  EXPECT_TRUE(t.restored());
}

TEST(VectorTable, BuiltInHandlerPointsTheGuestViewBackAtTheRom) {
  vpc::Machine m{vpc::MachineConfig{}};
  vpc::VectorTable& t = m.vectors();
  const uint32_t rom = t.guest(0x1C);
  const pc::Vector power_on = t.host(0x1C);
  t.set_guest(0x1C, 0x2000, 0x0040);
  const pc::Vector guests = t.vector(0x1C);

  t.set(0x1C, {&nothing, nullptr});
  EXPECT_EQ(t.guest(0x1C), rom);
  EXPECT_TRUE(t.in_rom(0x1C));
  EXPECT_EQ(t.vector(0x1C).handler, &nothing);
  EXPECT_FALSE(t.restored());

  // Putting back what the built-in program found there gives the guest its entry again.
  t.set(0x1C, guests);
  EXPECT_EQ(t.guest(0x1C), 0x20000040u);
  EXPECT_EQ(t.host(0x1C), power_on);
  EXPECT_FALSE(t.restored());

  t.set(0x1C, power_on);
  EXPECT_TRUE(t.restored());
}

}  // namespace
