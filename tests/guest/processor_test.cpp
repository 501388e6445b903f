// What the processor does that the library underneath would not do alone: code the machine
// writes runs as written, a broken resident handler ends without taking the host with it, time
// stamps come from virtual time, and memory stays flat whatever the guest's code does to itself.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command/command.h"
#include "platform/testing.h"

extern char** environ;

namespace {

std::string trimmed_row(const vpc::Machine& m, int row) {
  std::string s = vpc::testing::screen_row(m, row);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

struct Folder {
  vpc::testing::TempDir dir;
  explicit Folder(std::initializer_list<const char*> programs) {
    for (const char* p : programs)
      std::filesystem::copy_file(std::filesystem::path(GUEST_PROGRAMS_DIR) / p, dir.path() / p);
  }
};

vpc::testing::Run interpreter(const Folder& f, std::string_view keys, std::string_view command = "",
                              std::vector<vpc::TraceEvent>* events = nullptr) {
  auto keep = [events](vpc::MachineConfig& c) {
    if (events) c.trace = [events](const vpc::TraceEvent& e) { events->push_back(e); };
  };
  return vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", keys, f.dir.str(),
                                   vpc::kNever, command, keep);
}

std::vector<std::string> rows(const vpc::Machine& m, int count) {
  std::vector<std::string> out;
  for (int r = 1; r <= count; ++r) out.push_back(trimmed_row(m, r));
  return out;
}

TEST(Processor, EachOfTwoProgramsLoadedAtTheSamePlaceRunsItsOwnCode) {
  Folder f{"SAME1.COM", "SAME2.COM"};
  auto r = interpreter(f, "'SAME1.COM' enter 'SAME2.COM' enter 'SAME1.COM' enter");
  EXPECT_EQ(rows(*r.machine, 9),
            (std::vector<std::string>{"", "C:\\>SAME1.COM", "status 1", "", "C:\\>SAME2.COM", "status 2", "",
                                      "C:\\>SAME1.COM", "status 1"}));
}

TEST(Processor, AProgramAfterOneThatShutTheProcessorDownInProtectedModeStartsInRealMode) {
  Folder f{"PMODE.COM", "HELLO.COM"};
  auto r = interpreter(f, "'PMODE.COM' enter 'HELLO.COM' enter");
  std::string screen;
  for (const auto& row : rows(*r.machine, 8)) screen += row + "\n";
  EXPECT_NE(screen.find("a triple fault shut the processor down"), std::string::npos) << screen;
  EXPECT_NE(screen.find("C:\\>HELLO.COM\nHello from the processor\n"), std::string::npos) << screen;
}

TEST(Processor, AResidentHandlerThatFaultsIsReportedAndGivenBackToTheBios) {
  Folder f{"RESIDENT.COM", "HELLO.COM"};
  std::vector<vpc::TraceEvent> events;
  auto r = interpreter(f, "'RESIDENT.COM' enter wait:200ms 'HELLO.COM' enter", "", &events);
  EXPECT_EQ(r.result.ended, vpc::Ended::input);
  std::string screen;
  for (const auto& row : rows(*r.machine, 12)) screen += row + "\n";
  EXPECT_NE(screen.find("INT 08h handler at "), std::string::npos) << screen;
  EXPECT_NE(screen.find(": invalid opcode at "), std::string::npos) << screen;
  // The timer runs the BIOS's own routine again, and keys still arrive: the next program runs.
  EXPECT_NE(screen.find("HELLO.COM\nHello from the processor\n"), std::string::npos) << screen;
  EXPECT_TRUE(r.machine->vectors().in_rom(0x08));
  int faults = 0;
  for (const auto& e : events) faults += e.event == "fault";
  EXPECT_EQ(faults, 1);
}

TEST(Processor, MemoryAboveTheFirstMegabyteIsWhatMemoryGives) {
  Folder f{"UNREAL.COM"};
  const struct {
    uint32_t kb;
    int status;
    const char* row;  // its start
  } cases[] = {{16 * 1024, 0, "unreal: 2 MB"},
               {4 * 1024, 0, "unreal: 2 MB"},
               {1024, 255, "UNREAL.COM: memory beyond"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kb);
    auto r = vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", "",
                                       f.dir.str(), vpc::kNever, "/c UNREAL.COM",
                                       [&c](vpc::MachineConfig& config) { config.memory_kb = c.kb; });
    EXPECT_EQ(r.result.exit_status, c.status);
    const std::string text = trimmed_row(*r.machine, 1) + trimmed_row(*r.machine, 2);
    EXPECT_EQ(text.substr(0, std::string(c.row).size()), c.row) << text;
  }
}

// The three numbers RDTSC.COM prints: the counter at two tick edges and the cycles between.
std::vector<unsigned long> readings(const vpc::Machine& m) {
  std::vector<unsigned long> out;
  const std::string row = trimmed_row(m, 1);
  for (std::size_t at = 0; at + 8 <= row.size(); at += 9)
    out.push_back(std::stoul(row.substr(at, 8), nullptr, 16));
  return out;
}

TEST(Processor, TheTimeStampCounterCountsVirtualCyclesSoRunsRepeat) {
  Folder f{"RDTSC.COM"};
  auto first = interpreter(f, "", "/c RDTSC.COM");
  auto second = interpreter(f, "", "/c RDTSC.COM");
  const auto a = readings(*first.machine), b = readings(*second.machine);
  ASSERT_EQ(a.size(), 3u) << trimmed_row(*first.machine, 1);
  EXPECT_EQ(a, b);
  // One BIOS tick, 65536 counts of the 1.193182 MHz timer, at the default 25,000 cycles a ms.
  const double tick_cycles = 65536.0 / 1'193'182.0 * 25'000'000.0;
  EXPECT_NEAR(static_cast<double>(a[2]), tick_cycles, tick_cycles * 0.001);
  EXPECT_GT(a[0], 0u);
}

// The largest resident size of the command interpreter run as a child process, in KB.
long child_peak_kb(const std::vector<std::string>& args, int* status) {
  std::vector<char*> argv;
  std::string program = COMMAND_BIN;
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Under the sanitizers, the processor library's own leaks are not the run's.
  std::vector<std::string> environment = {std::string("LSAN_OPTIONS=suppressions=") + LEAK_SUPPRESSIONS};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("LSAN_OPTIONS=", 0) != 0) environment.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int raw = 0;
  rusage usage{};
  if (wait4(pid, &raw, 0, &usage) != pid) return -1;
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return usage.ru_maxrss;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer's shadow and quarantine are most of the memory
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(Processor, CodeThatRewritesItselfRunsForAMinuteInFlatMemory) {
  if (kSanitized) GTEST_SKIP() << "the resident size of a sanitized build says nothing of the processor's";
  // Sixty seconds of virtual time at a slow clock: the same translations over and over, 12
  // million instructions, as many as half a second at the usual clock.
  struct Case {
    const char* program;
    int status;
  } cases[] = {{"SMC.COM", 0}, {"SMCPAGE.COM", 0}, {"PUSHLOOP.COM", 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    Folder f{c.program};
    int status = -1;
    const long peak = child_peak_kb(
        {"--video=none", "--dir=" + f.dir.str(), "--stop=60s", "--cycles=200", "/c", c.program}, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 100 * 1024);
  }
}

}  // namespace
