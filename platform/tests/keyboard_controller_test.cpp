// Keys reach port 60h as scan codes with IRQ 1, and the BIOS's keyboard interrupt buffers them.
#include <gtest/gtest.h>

#include "platform/devices/keyboard_controller.h"
#include "platform/testing.h"

namespace {

// A program's own keyboard interrupt: the codes it read, and whether it passes them on.
struct Hook {
  // When false, own_int9() ends the interrupt itself and the BIOS never sees the key.
  bool chain = false;
  std::vector<int> codes;
  pc::Vector bios_int9;
};

// Runs once for each byte the keyboard sends, both when a key goes down and when it comes up. On
// the path that does not chain it must send the EOI itself, or the controller would hold back the
// next IRQ 1.
void own_int9(void* context) {
  Hook& h = *static_cast<Hook*>(context);
  h.codes.push_back(pc::inb(0x60));
  if (h.chain) {
    pc::call_vector(h.bios_int9);  // the BIOS reads the same byte and ends the interrupt
  } else {
    pc::outb(0x20, 0x20);
  }
}

int hooking_program(Hook& h) {
  // The old vector is stored before the hook goes in, since own_int9() may need it at the very
  // first interrupt.
  h.bios_int9 = pc::dos_get_vector(0x09);
  pc::dos_set_vector(0x09, &own_int9, &h);
  // The script types during this loop, so it has to last longer than the script does. Keys that
  // came later would go to the restored BIOS handler and be missing from `codes`.
  pc::busy_loop(200'000);
  pc::dos_set_vector(0x09, h.bios_int9);
  return 0;
}

// A key's break code is its make code plus 80h: 1Eh and 9Eh for 'a'. A shifted character is
// wrapped in the shift key's own codes, 2Ah before and AAh after.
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
    Hook hook;
    // The script waits for the program to hook the vector before it types.
    auto run = vpc::testing::run_program({{"T.EXE", vpc::testing::program_with(&hooking_program, hook)}},
                                         "T.EXE", std::string("wait:1ms ") + c.keys);
    EXPECT_EQ(hook.codes, c.codes) << c.keys;
    EXPECT_TRUE(run.machine->key_buffer().empty())
        << c.keys << ": a handler that does not chain keeps keys from the BIOS";
  }
}

TEST(KeyboardController, HandlerThatChainsLeavesTheKeysInTheBiosBuffer) {
  Hook hook;
  hook.chain = true;
  auto run = vpc::testing::run_program({{"T.EXE", vpc::testing::program_with(&hooking_program, hook)}},
                                       "T.EXE", "wait:1ms 'hI' pgdn");
  // Eight codes make three keys in the buffer: break codes and the shift key add no entry of their
  // own. Page down has no character, so its first half is 0.
  EXPECT_EQ(hook.codes, (std::vector<int>{0x23, 0xA3, 0x2A, 0x17, 0x97, 0xAA, 0x51, 0xD1}));
  std::vector<vpc::Key> keys(run.machine->key_buffer().keys().begin(),
                             run.machine->key_buffer().keys().end());
  EXPECT_EQ(keys, (std::vector<vpc::Key>{{'h', 0x23}, {'I', 0x17}, {0, 0x51}}));
}

TEST(KeyboardController, ATypedKeyIsHeldUntilAKeyPressLaterOrTheNextKey) {
  vpc::Pic pic;
  vpc::Scheduler scheduler;
  vpc::PortBus bus;
  vpc::KeyboardController kbc(pic.line(vpc::KeyboardController::kIrq));
  kbc.attach(bus, scheduler);
  // Empties the controller's output, so each check below sees just the bytes produced since the
  // last one.
  const auto drain = [&] {
    std::vector<int> codes;
    while (kbc.output_full()) codes.push_back(kbc.take());
    return codes;
  };
  using Codes = std::vector<int>;
  kbc.type({0xE0, 0x48}, 0);  // the grey up arrow
  EXPECT_EQ(drain(), (Codes{0xE0, 0x48}));
  EXPECT_EQ(scheduler.when(vpc::Event::key_release), vpc::KeyboardController::kKeyPress);
  // Typed before the arrow's release has come due, so that release is brought forward. It is not
  // sent twice: the event that runs later yields the codes of 'A' alone.
  kbc.type({'A', 0x1E}, 10'000'000);
  // The arrow's break code repeats the E0h prefix. Shift goes down ahead of the letter because the
  // key is a capital.
  EXPECT_EQ(drain(), (Codes{0xE0, 0xC8, 0x2A, 0x1E})) << "the arrow comes up before the next key goes down";
  EXPECT_TRUE(scheduler.run_due(10'000'000 + vpc::KeyboardController::kKeyPress));
  EXPECT_EQ(drain(), (Codes{0x9E, 0xAA}));
  EXPECT_EQ(scheduler.next(), vpc::kNever);
}

int polling_program(std::vector<int>& codes) {
  // With interrupts off a program reads the controller itself: status bit 0, then the data.
  pc::cli();
  // Leaves after two bytes, the make and the break code of one key. A byte given twice would show
  // up as 2Dh, 2Dh.
  while (codes.size() < 2) {
    if (pc::inb(0x64) & 1) codes.push_back(pc::inb(0x60));
  }
  pc::sti();
  return 0;
}

TEST(KeyboardController, PolledWithInterruptsOffGivesEachByteOnce) {
  std::vector<int> codes;
  auto run = vpc::testing::run_program({{"T.EXE", vpc::testing::program_with(&polling_program, codes)}},
                                       "T.EXE", "wait:10ms 'x'");
  EXPECT_EQ(codes, (std::vector<int>{0x2D, 0xAD}));
  EXPECT_TRUE(run.machine->key_buffer().empty());
}

// The program below is a plain function with no context argument, so it hands its results over
// here. The test clears the list first.
std::vector<uint16_t> g_words;

int reading_with_interrupts_off(std::string_view) {
  pc::cli();
  // Expected to be 0, because the script types nothing for its first 10 ms.
  g_words.push_back(pc::bios_key_waiting() ? 1 : 0);
  g_words.push_back(pc::bios_read_key());  // the BIOS takes interrupts while it waits
  g_words.push_back(pc::bios_read_key());
  pc::sti();
  return 0;
}

TEST(KeyboardController, TheBiosTakesKeysWhileTheCallerHasInterruptsOff) {
  g_words.clear();
  vpc::testing::run_program({{"T.EXE", &reading_with_interrupts_off}}, "T.EXE",
                            "wait:10ms 'k' wait:10ms enter");
  // Each word has the scan code in its high byte and the character in its low byte: 25h and 'k'
  // (6Bh), then 1Ch and carriage return (0Dh).
  EXPECT_EQ(g_words, (std::vector<uint16_t>{0, 0x256B, 0x1C0D}));
}

}  // namespace
