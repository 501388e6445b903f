// Extended memory as DOS programs reach it: the BIOS's INT 15h services and the XMS driver,
// each program printing the registers it was given, at the memory sizes a user picks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "command/command.h"
#include "platform/testing.h"

namespace {

struct MemoryCase {
  const char* program;
  uint32_t kb;
  int status;
  const char* row;  // what it prints, from the row after the command
};

class ExtendedMemoryPrograms : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(ExtendedMemoryPrograms, PrintWhatTheServicesGave) {
  const MemoryCase& c = GetParam();
  vpc::testing::TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(GUEST_PROGRAMS_DIR) / c.program, dir.path() / c.program);
  auto r = vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", "", dir.str(),
                                     vpc::kNever, std::string("/c ") + c.program,
                                     [&c](vpc::MachineConfig& config) { config.memory_kb = c.kb; });
  EXPECT_EQ(r.result.ended, vpc::Ended::exit);
  EXPECT_EQ(r.result.exit_status, c.status);
  // One line of output, wrapped onto the next row past 80 columns.
  std::string row = vpc::testing::screen_row(*r.machine, 1) + vpc::testing::screen_row(*r.machine, 2);
  row.erase(row.find_last_not_of(' ') + 1);
  EXPECT_EQ(row, c.row);
}

INSTANTIATE_TEST_SUITE_P(
    Guest, ExtendedMemoryPrograms,
    ::testing::Values(
        // 88h, E801h (AX BX CX DX); the 87h move out to 2 MB and back; the byte at 0:0500 after a
        // write to FFFF:0510 with the gate closed (wrapped) and open; 2402h open, then closed;
        // 2403h; the C0h table's length and model; 87h refusing 8001h words (AH=02h, carry).
        MemoryCase{"BIGMEM.COM", 16 * 1024, 0,
                   "3C00 3C00 0000 3C00 0000 same 00AA 0000 0001 0000 0003 08FC 0201"},
        MemoryCase{"BIGMEM.COM", 4 * 1024, 0,
                   "0C00 0C00 0000 0C00 0000 same 00AA 0000 0001 0000 0003 08FC 0201"},
        // Above 16 MB: E801h counts 64 KB blocks, 88h stops short of 64 MB.
        MemoryCase{"BIGMEM.COM", 64 * 1024, 0,
                   "FC00 3C00 0300 3C00 0300 same 00AA 0000 0001 0000 0003 08FC 0201"},
        // The driver: 4300h; version, revision, the high memory area; largest and total free KB
        // (all above the high memory area); 64 KB allocated, 256 bytes moved in and out again;
        // locked at 1 MB + 64 KB and so not freed, unlocked; grown to 128 KB; an odd length
        // (A7h), a source handle that is none (A3h); freed, and freed again (A2h); no upper
        // memory (B1h); the gate opened and closed as 07h sees it.
        MemoryCase{"XMSMOVE.COM", 16 * 1024, 0,
                   "4380 0300 0350 0001 3BC0 3BC0 ok ok ok same 0011 0000 00AB ok ok 0080 00A7 00A3 "
                   "ok 00A2 00B1 ok 0001 ok 0000"},
        MemoryCase{"XMSMOVE.COM", 4 * 1024, 0,
                   "4380 0300 0350 0001 0BC0 0BC0 ok ok ok same 0011 0000 00AB ok ok 0080 00A7 00A3 "
                   "ok 00A2 00B1 ok 0001 ok 0000"},
        // With no memory past the first megabyte there is no driver.
        MemoryCase{"XMSMOVE.COM", 1024, 1, "4300"}),
    [](const auto& info) {
      std::string n = info.param.program;
      return n.substr(0, n.find('.')) + std::to_string(info.param.kb / 1024) + "M";
    });

}  // namespace
