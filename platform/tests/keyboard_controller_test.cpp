// Keys reach port 60h as scan codes with IRQ 1, and the BIOS's keyboard interrupt buffers them.
#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

std::vector<int> g_codes;
pc::Vector g_bios_int9;
bool g_chain = false;

void own_int9(void*) {
  g_codes.push_back(pc::inb(0x60));
  if (g_chain) {
    pc::call_vector(g_bios_int9);  // the BIOS reads the same byte and ends the interrupt
  } else {
    pc::outb(0x20, 0x20);
  }
}

int hooking_program(std::string_view) {
  g_bios_int9 = pc::dos_get_vector(0x09);
  pc::dos_set_vector(0x09, &own_int9);
  pc::busy_loop(200'000);
  pc::dos_set_vector(0x09, g_bios_int9);
  return 0;
}

TEST(KeyboardController, ScriptKeysArriveAsMakeAndBreakCodes) {
  struct Case {
    const char* keys;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"'a'", {0x1E, 0x9E}},
      {"'A'", {0x2A, 0x1E, 0x9E, 0xAA}},
      {"'!' enter", {0x2A, 0x02, 0x82, 0xAA, 0x1C, 0x9C}},
      {"up f12", {0x48, 0xC8, 0x58, 0xD8}},
      {"ctrl-c", {0x1D, 0x2E, 0xAE, 0x9D}},
      {"esc wait:50ms esc", {0x01, 0x81, 0x01, 0x81}},
  };
  for (const Case& c : cases) {
    g_codes.clear();
    g_chain = false;
    // The script waits for the program to hook the vector before it types.
    auto run = vpc::testing::run_program({{"T.EXE", &hooking_program}}, "T.EXE", std::string("wait:1ms ") + c.keys);
    EXPECT_EQ(g_codes, c.codes) << c.keys;
    EXPECT_TRUE(run.machine->key_buffer().empty()) << c.keys << ": a handler that does not chain keeps keys from the BIOS";
  }
}

TEST(KeyboardController, HandlerThatChainsLeavesTheKeysInTheBiosBuffer) {
  g_codes.clear();
  g_chain = true;
  auto run = vpc::testing::run_program({{"T.EXE", &hooking_program}}, "T.EXE", "wait:1ms 'hI' pgdn");
  EXPECT_EQ(g_codes, (std::vector<int>{0x23, 0xA3, 0x2A, 0x17, 0x97, 0xAA, 0x51, 0xD1}));
  std::vector<vpc::Key> keys(run.machine->key_buffer().keys().begin(), run.machine->key_buffer().keys().end());
  EXPECT_EQ(keys, (std::vector<vpc::Key>{{'h', 0x23}, {'I', 0x17}, {0, 0x51}}));
}

int polling_program(std::string_view) {
  // With interrupts off a program reads the controller itself: status bit 0, then the data.
  pc::cli();
  while (g_codes.size() < 2) {
    if (pc::inb(0x64) & 1) g_codes.push_back(pc::inb(0x60));
  }
  pc::sti();
  return 0;
}

TEST(KeyboardController, PolledWithInterruptsOffGivesEachByteOnce) {
  g_codes.clear();
  auto run = vpc::testing::run_program({{"T.EXE", &polling_program}}, "T.EXE", "wait:10ms 'x'");
  EXPECT_EQ(g_codes, (std::vector<int>{0x2D, 0xAD}));
  EXPECT_TRUE(run.machine->key_buffer().empty());
}

}  // namespace
