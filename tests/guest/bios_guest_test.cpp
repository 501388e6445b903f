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

TEST(BiosGuest, ASpeakerToggledInALoopLeavesATraceAPersonCanRead) {
  const auto b = run("SPKLOOP.COM", "", 10 * vpc::kSecond);
  EXPECT_EQ(b->run.result.ended, vpc::Ended::stop);
  // Tens of thousands of toggles a second: at most 32 of them a second go out as they come, the
  // rest as one merged event a second that says how many it stands for.
  const int speaker = b->count("speaker");
  EXPECT_GT(speaker, 10 * 32);
  EXPECT_LE(speaker, 11 * 33);
  int64_t merged = 0;
  vpc::Nanos last = 0;
  bool last_on = false;
  for (const auto& e : b->events) {
    EXPECT_GE(e.t, last) << "in time order";
    last = e.t;
    if (e.event != "speaker") continue;
    for (const auto& [name, value] : e.fields) {
      if (name == "merged") merged += std::get<int64_t>(value);
      if (name == "on") last_on = std::get<bool>(value);
    }
  }
  EXPECT_GT(merged, 100'000);
  EXPECT_EQ(last_on, b->run.machine->speaker().on()) << "the last event tells how the speaker was left";
}

struct WaitCase {
  const char* keys;
  vpc::Ended ended;
  const char* first_row;
};

TEST(BiosGuest, AProgramWaitingForAKeyRunsOnToTheStopTime) {
  const WaitCase cases[] = {
      {"", vpc::Ended::stop, "waiting"},       // at the BIOS's read
      {"'a'", vpc::Ended::stop, "waiting a"},  // at DOS's read
      {"'ab'", vpc::Ended::exit, "waiting ab"},
  };
  for (const WaitCase& c : cases) {
    const auto b = run("KEYWAIT.COM", c.keys, 2 * vpc::kSecond);
    EXPECT_EQ(b->run.result.ended, c.ended) << c.keys;
    EXPECT_EQ(row(*b->run.machine, 1), c.first_row) << c.keys;
    if (c.ended == vpc::Ended::stop) {
      EXPECT_EQ(b->run.machine->now(), 2 * vpc::kSecond) << c.keys;
    }
  }
  // Without a stop time the run ends at the wait, as before.
  EXPECT_EQ(run("KEYWAIT.COM")->run.result.ended, vpc::Ended::input);
}

struct PauseCase {
  const char* what;
  const char* keys;
  int dots;  // on the screen at 2.5 s
  std::size_t keys_left;
};

TEST(BiosGuest, PauseHoldsTheProgramUntilTheNextKeyWhichIsNotBuffered) {
  const PauseCase cases[] = {
      {"running free", "", 12, 0},
      {"held by Pause from 0.5 s", "wait:500ms pause", 3, 0},
      {"released by a key at 1.5 s", "wait:500ms pause wait:1s 'x'", 8, 0},
      {"a key after the release is buffered", "wait:500ms pause wait:1s 'x' wait:100ms 'y'", 8, 1},
  };
  for (const PauseCase& c : cases) {
    const auto b = run("DOTS.COM", c.keys, 2500 * vpc::kMillisecond);
    const std::string dots = row(*b->run.machine, 1);
    EXPECT_EQ(static_cast<int>(dots.size()), c.dots) << c.what << ": " << dots;
    EXPECT_EQ(b->run.machine->key_buffer().keys().size(), c.keys_left) << c.what;
  }
}

TEST(BiosGuest, CtrlNumLockHoldsTheProgramAsPauseDoes) {
  // Held from its start until the key at 1 s: some 18 ticks where it would have taken 2; the key
  // is not buffered.
  const auto b = run("CTRLNUM.COM", "wait:1s 'x'");
  ASSERT_EQ(b->run.result.ended, vpc::Ended::exit);
  EXPECT_GE(*b->run.result.exit_status, 17);
  EXPECT_LE(*b->run.result.exit_status, 20);
  EXPECT_TRUE(b->run.machine->key_buffer().empty());
}

TEST(BiosGuest, CtrlSStopsTheOutputOfTypeUntilTheNextKeyWhichIsTaken) {
  struct Case {
    const char* keys;
    bool last_line_shown;
    std::size_t keys_left;
  } const cases[] = {
      {"", true, 0},
      {"ctrl-s", false, 0},
      {"ctrl-s wait:500ms 'q'", true, 0},
      {"ctrl-s wait:500ms ctrl-c", false, 0},  // a Ctrl+C then breaks
  };
  for (const Case& c : cases) {
    vpc::testing::TempDir dir;
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\r\n";
    dir.write("LONG.TXT", text);
    auto r = vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", c.keys,
                                       dir.str(), 2 * vpc::kSecond, "/c type LONG.TXT");
    bool shown = false;
    for (int i = 1; i <= 25; ++i) shown = shown || row(*r.machine, i) == "line 60";
    EXPECT_EQ(shown, c.last_line_shown) << c.keys;
    EXPECT_EQ(r.machine->key_buffer().keys().size(), c.keys_left) << c.keys;
  }
}

}  // namespace
