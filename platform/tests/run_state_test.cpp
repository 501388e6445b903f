// What programs keep while they run: each process its own records, gone when it ends however it
// ends; the machine's own records outlive the processes.
#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

struct Depth {
  int value = 0;
};
struct Counted {
  int* destroyed = nullptr;
  ~Counted() {
    if (destroyed) ++*destroyed;
  }
};

// A program that runs itself once more inside itself: each run keeps its own depth, and the outer
// run finds its own where it left it.
TEST(RunState, EveryProcessHasItsOwnRecordsAndTheMachineOneOfItsOwn) {
  std::vector<int> seen;  // each run's depth, from the innermost out, after its child returned
  vpc::ProgramMain self = [&](std::string_view tail) {
    pc::dos_resize_memory(0x100);  // room for the run inside
    Depth& d = pc::run_state<Depth>();
    d.value = tail.empty() ? 1 : tail[tail.size() - 1] - '0';
    ++vpc::current_machine_state().get<Depth>().value;
    if (d.value < 3) {
      const uint8_t child_tail[] = {2, ' ', static_cast<uint8_t>('0' + d.value + 1), '\r'};
      EXPECT_TRUE(pc::dos_exec("SELF.EXE", child_tail));
    }
    seen.push_back(pc::run_state<Depth>().value);
    return 0;
  };
  auto r = vpc::testing::run_program({{"SELF.EXE", self, 0x100}}, "SELF.EXE");
  EXPECT_EQ(r.result.exit_status, 0);
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 1}));
  const Depth* runs = r.machine->machine_state().find<Depth>();
  ASSERT_NE(runs, nullptr);
  EXPECT_EQ(runs->value, 3);
}

TEST(RunState, RecordsGoWithTheProcessWhetherItReturnsExitsOrIsStopped) {
  struct Case {
    const char* how;
    vpc::Nanos stop_at;
    vpc::Ended ended;
    std::optional<int> status;
  } cases[] = {{"return", vpc::kNever, vpc::Ended::exit, 0},
               {"exit", vpc::kNever, vpc::Ended::exit, 3},
               {"stop", 50 * vpc::kMillisecond, vpc::Ended::stop, std::nullopt}};
  for (const Case& c : cases) {
    int destroyed = 0;
    Depth outside;
    bool alive_at_end = true;
    vpc::ProgramMain program = [&](std::string_view) {
      pc::run_state<Counted>().destroyed = &destroyed;
      pc::use_run_state(outside).value = 7;
      if (std::string_view(c.how) == "exit") pc::dos_exit(3);
      if (std::string_view(c.how) == "stop")
        for (;;) pc::busy_loop(1000);
      alive_at_end = destroyed == 0;
      return 0;
    };
    auto r = vpc::testing::run_program({{"P.EXE", program, 0x100}}, "P.EXE", "", "", c.stop_at);
    EXPECT_EQ(destroyed, 1) << c.how;
    EXPECT_EQ(outside.value, 7) << c.how << ": a record the test keeps outlives the run";
    EXPECT_TRUE(alive_at_end) << c.how;
    EXPECT_EQ(r.result.ended, c.ended) << c.how;
    EXPECT_EQ(r.result.exit_status, c.status) << c.how;
  }
}

// The trace names a child's command as it was typed: one blank between the name and its
// arguments, whether or not the tail starts with the blank that DOS puts there.
TEST(RunState, TheTraceShowsAChildsCommandWithOneBlankBeforeItsArguments) {
  struct Case {
    std::string_view tail, command;
  } const cases[] = {{" 3 VICTIM.TXT", "CHILD.EXE 3 VICTIM.TXT"},
                     {"3 VICTIM.TXT", "CHILD.EXE 3 VICTIM.TXT"},
                     {"", "CHILD.EXE"}};
  for (const Case& c : cases) {
    std::vector<std::string> execs;
    vpc::ProgramMain parent = [&](std::string_view) {
      pc::dos_resize_memory(0x100);
      std::vector<uint8_t> tail{static_cast<uint8_t>(c.tail.size())};
      tail.insert(tail.end(), c.tail.begin(), c.tail.end());
      tail.push_back('\r');
      EXPECT_TRUE(pc::dos_exec("CHILD.EXE", tail.data()));
      return 0;
    };
    vpc::ProgramMain child = [](std::string_view) { return 0; };
    vpc::testing::run_program({{"PARENT.EXE", parent, 0x100}, {"CHILD.EXE", child, 0x100}}, "PARENT.EXE", "",
                              "", vpc::kNever, "", [&execs](vpc::MachineConfig& m) {
                                m.trace = [&execs](const vpc::TraceEvent& e) {
                                  if (e.event == "exec")
                                    execs.push_back(std::get<std::string>(e.fields[0].second));
                                };
                              });
    ASSERT_EQ(execs.size(), 1u) << c.tail;
    EXPECT_EQ(execs[0], c.command) << c.tail;
  }
}

}  // namespace
