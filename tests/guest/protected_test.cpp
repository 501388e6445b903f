// The processor in protected mode, a program for each thing it does there: the switch there and
// back, the timer's interrupt through the program's IDT, exceptions with and without error codes,
// a page fault the program handles, a change of ring through the TSS, and unreal mode through the
// machine's services. Each prints what it saw and ends with a status that proves it.
#include <gtest/gtest.h>

#include <filesystem>

#include "command/command.h"
#include "platform/testing.h"

namespace {

using vpc::testing::TextRow;

struct ProtectedCase {
  const char* program;
  int status;
  std::vector<TextRow> rows;  // from the row after the command
  const char* keys = "";
};

class ProtectedPrograms : public ::testing::TestWithParam<ProtectedCase> {};

TEST_P(ProtectedPrograms, ShowWhatTheProcessorDidAndEndWithTheirStatus) {
  const ProtectedCase& c = GetParam();
  vpc::testing::TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(GUEST_PROGRAMS_DIR) / c.program, dir.path() / c.program);
  auto r = vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", c.keys,
                                     dir.str(), vpc::kNever, std::string("/c ") + c.program);
  EXPECT_EQ(r.result.ended, vpc::Ended::exit);
  EXPECT_EQ(r.result.exit_status, c.status);
  for (std::size_t i = 0; i < c.rows.size(); ++i)
    EXPECT_EQ(vpc::testing::text_row(*r.machine, static_cast<int>(i) + 1), c.rows[i]) << "row " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Guest, ProtectedPrograms,
    ::testing::Values(
        // The line written at B8000h through a flat segment in 32-bit code, in its colours, and
        // real mode again after it.
        ProtectedCase{"PMSWITCH.COM",
                      0,
                      {{"to protected mode and back", "07"},
                       {"", "07"},
                       {"written through the flat segment", "1E*32 07"}}},
        // Five timer interrupts at vector 20h, each ended by the program's handler and each waking
        // one HLT; then the BIOS's tick counts again at 08h. IF through a trap and an interrupt gate.
        ProtectedCase{"PMIRQ.COM",
                      5,
                      {{"0005 0005 ticks and wakes in protected mode", "07"},
                       {"IF kept by the trap gate, cleared by the interrupt gate", "07"}}},
        // The same in 16-bit code, through a 16-bit gate and stack.
        ProtectedCase{"PMIRQ16.COM", 5, {{"0005 ticks in 16-bit protected mode", "07"}}},
        // The timer at 08h handed to the BIOS in real mode by the program's handler and back:
        // the BIOS counted each tick.
        ProtectedCase{"PMREFL.COM", 5, {{"0005 0005 reflected to the BIOS", "07"}}},
        // Three keys down and up, each code read from port 60h by the program's keyboard handler.
        ProtectedCase{"PMKEYS.COM", 6, {{"001E 009E 0030 00B0 002E 00AE", "07"}}, "wait:100ms 'a' 'b' 'c'"},
        // Each of ten timer interrupts taken while code is translated anew, through the processor
        // library's renewals.
        ProtectedCase{"PMCHURN.COM", 10, {{"000A timer interrupts through code translated anew", "07"}}},
        // #GP and #NP with the selector as their error code, #UD from UD2 and from LOCK, #DE, INT 3,
        // #NM while CR0.TS is set and #MF from an unmasked division by zero, each returned from;
        // #DF with error code 0 from #NP through a gate not present.
        ProtectedCase{"PMFAULT.COM", 0, {{"0058 0050 GP NP UD LK DE BP NM MF DF", "07"}}},
        // An invalid opcode the machine finds while the timer's request waits: one call of each
        // handler, the invalid opcode's from the instruction.
        ProtectedCase{"PMUDIRQ.COM", 0, {{"0001 0001 01AC", "07"}}},
        // A write, a read and a fetch fault (error codes 2, 0 and 0, CR2 the address), each page
        // mapped by the handler onto the page after it; code changed through its other address.
        ProtectedCase{"PMPAGE.COM",
                      0,
                      {{"0002 00200010 0000 00202020 0000 00204000", "07"}, {"mapped by the handler", "07"}}},
        // Ten timer interrupts with paging on, each waking a HLT; CR2 as the program set it.
        ProtectedCase{"PMPGIRQ.COM", 10, {{"000A 12345678 ticks with paging on, CR2 as set", "07"}}},
        // Ring 3's CS and SS; what ring 0's INT 30h handler found (ring 3's CS and SS on the TSS's
        // stack, SS ring 0's); the error codes of the faults CLI and an INT through a gate of ring
        // 0's raised at ring 3 (0 and the gate's, 018Ah) and the CS they came from; the CS the
        // timer's interrupt came from.
        ProtectedCase{"PMRING.COM",
                      0,
                      {{"003B 0043 003B 0043 0010 0000 018A 003B 003B", "07"},
                       {"ring 3 and back through the TSS", "07"}}},
        // 4 GB limits on FS and ES through DOS and BIOS calls, ES given by DOS, and timer ticks.
        ProtectedCase{"PMUNREAL.COM", 0, {{"services and ticks: 4 GB limits kept", "07"}}}),
    [](const auto& info) {
      std::string n = info.param.program;
      return n.substr(0, n.find('.'));
    });

}  // namespace
