// The port bus: each port reaches the chip that decodes it; the others float.
#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

std::vector<int> g_seen;

int unclaimed_program(std::string_view) {
  for (uint16_t port : {0x0000, 0x0080, 0x0201, 0x02F8, 0x0378, 0x03F8, 0x0400, 0xFFFF}) {
    pc::outb(port, 0x12);
    g_seen.push_back(pc::inb(port));
  }
  return 0;
}

TEST(PortBus, UnclaimedPortsReadFFAndIgnoreWrites) {
  g_seen.clear();
  vpc::testing::run_program({{"T.EXE", &unclaimed_program}}, "T.EXE");
  EXPECT_EQ(g_seen, std::vector<int>(8, 0xFF));
}

uint8_t read_controller() {
  for (int i = 0; i < 100 && !(pc::inb(0x64) & 1); ++i) {}
  return pc::inb(0x60);
}

int chips_program(std::string_view) {
  pc::cli();  // the answers would otherwise go to the BIOS's keyboard interrupt
  pc::outb(0x64, 0xAA);  // controller self test
  g_seen.push_back(read_controller());
  pc::outb(0x60, 0xF2);  // keyboard: identify
  for (int i = 0; i < 3; ++i) g_seen.push_back(read_controller());
  g_seen.push_back(pc::inb(0x64) & 1);  // nothing more to read
  pc::sti();
  g_seen.push_back(pc::inb(0x21));             // the mask the BIOS left
  g_seen.push_back(pc::inb(0x388) & 0xE0);     // the AdLib's status: no timer has run out
  pc::outb(0x3C8, 5);                           // the DAC write index reads back
  g_seen.push_back(pc::inb(0x3C8));
  return 0;
}

TEST(PortBus, EachChipAnswersItsOwnPorts) {
  g_seen.clear();
  vpc::testing::run_program({{"T.EXE", &chips_program}}, "T.EXE");
  EXPECT_EQ(g_seen, (std::vector<int>{0x55, 0xFA, 0xAB, 0x83, 0, 0xB8, 0x00, 5}));
}

}  // namespace
