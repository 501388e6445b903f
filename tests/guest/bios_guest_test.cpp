// The BIOS and the console as DOS programs on the processor reach them, broken or hostile ones
// too: what they leave on the screen, their exit status and what the trace says of them.
#include <gtest/gtest.h>

#include <filesystem>

#include "command/command.h"
#include "platform/testing.h"

namespace {

struct BiosRun {
  vpc::testing::TempDir dir;
  vpc::testing::Run run;
  std::vector<vpc::TraceEvent> events;
  int count(std::string_view event) const {
    int n = 0;
    for (const auto& e : events) n += e.event == event;
    return n;
  }
};

std::unique_ptr<BiosRun> run(const char* program, std::string_view keys = "", vpc::Nanos stop = vpc::kNever) {
  auto b = std::make_unique<BiosRun>();
  std::filesystem::copy_file(std::filesystem::path(GUEST_PROGRAMS_DIR) / program, b->dir.path() / program);
  auto keep = [&b](vpc::MachineConfig& c) {
    c.trace = [&b](const vpc::TraceEvent& e) { b->events.push_back(e); };
  };
  b->run = vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", keys,
                                     b->dir.str(), stop, std::string("/c ") + program, keep);
  return b;
}

std::string row(const vpc::Machine& m, int r) {
  std::string s = vpc::testing::screen_row(m, r);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

struct Case {
  const char* program;
  int status;
  const char* first_row;
};

class BiosPrograms : public ::testing::TestWithParam<Case> {};

TEST_P(BiosPrograms, ShowWhatTheyMustAndEndWithTheirStatus) {
  const Case& c = GetParam();
  const auto b = run(c.program);
  EXPECT_EQ(b->run.result.ended, vpc::Ended::exit);
  EXPECT_EQ(b->run.result.exit_status, c.status);
  EXPECT_EQ(row(*b->run.machine, 1), c.first_row);
}

INSTANTIATE_TEST_SUITE_P(Guest, BiosPrograms,
                         ::testing::Values(
                             // A data area written full of nonsense (FFFFh columns, 256 rows, the cursor far
                             // off) and then a clear screen, line feeds at the bottom, a teletype and a
                             // scroll: the BIOS bounds what it reads and the machine carries on.
                             Case{"BDACOLS.COM", 0, "still here"},
                             // INT 29h writes AL through the console device, escape sequences and all.
                             Case{"INT29.COM", 0, "OK !"},
                             // Services the ROM does not have return with the registers as they were.
                             Case{"ROMUNK.COM", 0, "unknown, untouched"}),
                         [](const auto& info) {
                           std::string n = info.param.program;
                           return n.substr(0, n.find('.'));
                         });

TEST(BiosGuest, AServiceTheRomHasNotIsTracedOnceForEachVectorAndFunction) {
  const auto b = run("ROMUNK.COM");
  std::vector<int64_t> vectors;
  for (const auto& e : b->events) {
    if (e.event != "unknown_service") continue;
    for (const auto& [name, value] : e.fields)
      if (name == "vector") vectors.push_back(std::get<int64_t>(value));
  }
  EXPECT_EQ(vectors, (std::vector<int64_t>{0x17, 0x14, 0x13}));
}

}  // namespace
