// The port bus: each port reaches the chip that decodes it; the others float.
#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

using vpc::testing::program_with;

int unclaimed_program(std::vector<int>& seen) {
  for (uint16_t port : {0x0100, 0x0080, 0x0201, 0x02F8, 0x0378, 0x03F8, 0x0400, 0xFFFF}) {
    pc::outb(port, 0x12);
    seen.push_back(pc::inb(port));
  }
  return 0;
}

TEST(PortBus, UnclaimedPortsReadFFAndIgnoreWrites) {
  std::vector<int> seen;
  vpc::testing::run_program({{"T.EXE", program_with(&unclaimed_program, seen)}}, "T.EXE");
  EXPECT_EQ(seen, std::vector<int>(8, 0xFF));
}

uint8_t read_controller() {
  for (int i = 0; i < 100 && !(pc::inb(0x64) & 1); ++i) {
  }
  return pc::inb(0x60);
}

int chips_program(std::vector<int>& seen) {
  pc::cli();             // the answers would otherwise go to the BIOS's keyboard interrupt
  pc::outb(0x64, 0xAA);  // controller self test
  seen.push_back(read_controller());
  pc::outb(0x60, 0xF2);  // keyboard: identify
  for (int i = 0; i < 3; ++i) seen.push_back(read_controller());
  seen.push_back(pc::inb(0x64) & 1);  // nothing more to read
  pc::sti();
  seen.push_back(pc::inb(0x21));          // the mask the BIOS left
  seen.push_back(pc::inb(0x388) & 0xE0);  // the AdLib's status: no timer has run out
  pc::outb(0x3C8, 5);                     // the DAC write index reads back
  seen.push_back(pc::inb(0x3C8));
  return 0;
}

TEST(PortBus, EachChipAnswersItsOwnPorts) {
  std::vector<int> seen;
  vpc::testing::run_program({{"T.EXE", program_with(&chips_program, seen)}}, "T.EXE");
  EXPECT_EQ(seen, (std::vector<int>{0x55, 0xFA, 0xAB, 0x83, 0, 0xB8, 0x00, 5}));
}

}  // namespace
