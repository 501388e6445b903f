// DOS programs on the processor, started by the command interpreter as a user would: what they
// leave on the screen, in files and in the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "command/command.h"
#include "platform/testing.h"

namespace {

using vpc::testing::screen_row;

std::string trimmed_row(const vpc::Machine& m, int row) {
  std::string s = screen_row(m, row);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// A folder holding the named test programs.
struct Pack {
  vpc::testing::TempDir dir;
  explicit Pack(std::initializer_list<const char*> programs) {
    for (const char* p : programs)
      std::filesystem::copy_file(std::filesystem::path(GUEST_PROGRAMS_DIR) / p, dir.path() / p);
  }
};

vpc::testing::Run run(const Pack& pack, std::string_view command, std::string_view keys = "",
                      vpc::Nanos stop = vpc::kNever) {
  return vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", keys,
                                   pack.dir.str(), stop, command);
}

struct ScreenCase {
  const char* program;
  const char* command;
  int status;
  std::vector<const char*> rows;  // from row 1
};

class Programs : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(Programs, ShowWhatTheyMustAndEndWithTheirStatus) {
  const ScreenCase& c = GetParam();
  Pack pack{c.program};
  auto r = run(pack, c.command);
  EXPECT_EQ(r.result.ended, vpc::Ended::exit);
  EXPECT_EQ(r.result.exit_status, c.status);
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    // A row ending in '*' is matched up to there.
    std::string want = c.rows[i], got = trimmed_row(*r.machine, static_cast<int>(i) + 1);
    if (!want.empty() && want.back() == '*') {
      want.pop_back();
      got = got.substr(0, want.size());
    }
    EXPECT_EQ(got, want) << "row " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Guest, Programs,
    ::testing::Values(
        ScreenCase{"HELLO.COM", "/c HELLO.COM", 42, {"Hello from the processor"}},
        // Start registers as DOS sets them, and RET from the start reaching INT 20h.
        ScreenCase{"REGS.COM", "/c REGS.COM", 0, {"checked"}},
        ScreenCase{"TAIL.COM", "/c tail.com one two", 8, {" one two|C:\\TAIL.COM"}},
        // Segment fixups of an MZ header: its data and a far routine.
        ScreenCase{"MZRELOC.EXE", "/c MZRELOC", 42, {"relocated!"}},
        // The machine ends a program that runs into an invalid opcode and carries on.
        ScreenCase{"BADOP.COM", "/c BADOP.COM", 255,
                   {"before the fault", "", "BADOP.COM: invalid opcode at *"}}),
    [](const auto& info) {
      std::string n = info.param.program;
      return n.substr(0, n.find('.'));
    });

int g_builtin_ran = 0;
int builtin_intro(std::string_view) {
  ++g_builtin_ran;
  pc::stdout_write("the built-in intro\n");
  return 7;
}

TEST(BuiltinMark, TheMarkNotTheNameRunsTheBuiltInProgram) {
  const std::filesystem::path programs(GUEST_PROGRAMS_DIR);
  const struct {
    const char* file;  // what the folder's LOADER.EXE holds
    int status;
    const char* row;
    int builtin_runs;
  } cases[] = {
      {"STUB_LOADER.EXE", 7, "the built-in intro", 1},
      {"STUB_NOSUCH.EXE", 1, "NOSUCH.EXE is part of an art pack and runs on its virtual PC only.", 0},
      {"MZRELOC.EXE", 42, "relocated!", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    vpc::testing::TempDir dir;
    std::filesystem::copy_file(programs / c.file, dir.path() / "LOADER.EXE");
    g_builtin_ran = 0;
    auto r = vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}, {"LOADER.EXE", &builtin_intro, 0x1000}},
                                       "COMMAND.COM", "", dir.str(), vpc::kNever, "/c LOADER.EXE");
    EXPECT_EQ(r.result.exit_status, c.status);
    EXPECT_EQ(trimmed_row(*r.machine, 1), c.row);
    EXPECT_EQ(g_builtin_ran, c.builtin_runs);
  }
}

}  // namespace
