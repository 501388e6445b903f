// What DOS programs on the processor cost the host: guest instructions a second flat out, in real
// and in 32-bit protected mode, stores (block copies, mode 13h pixels, a variable beside the code),
// the host's processor while a program waits at real speed (a mode 13h program on the retrace, a
// protected-mode one in HLT or polling), and the time from EXEC to the program's first instruction.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>

#include "command/command.h"
#include "platform/cpu/processor.h"
#include "platform/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

vpc::MachineConfig config_for(vpc::Speed speed) {
  vpc::MachineConfig c;
  c.programs = {{"COMMAND.COM", &command_main, 0x0400}};
  c.dir = GUEST_BENCH_DIR;
  c.speed = speed;
  return c;
}

// 400 million instructions of a register loop at --speed=max.
void BM_TightLoop(benchmark::State& state) {
  uint64_t instructions = 0;
  for (auto _ : state) {
    vpc::Machine m(config_for(vpc::Speed::max));
    m.run("COMMAND.COM", "/c LOOP.COM");
    instructions += m.processor().instructions();
  }
  state.counters["instructions_per_second"] =
      benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TightLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 300 million instructions in 32-bit protected mode, a store in every three, between the switch
// there and the way back (target: at least 200 million a second, as in real mode).
void BM_ProtectedModeLoop(benchmark::State& state) {
  uint64_t instructions = 0;
  for (auto _ : state) {
    vpc::Machine m(config_for(vpc::Speed::max));
    const vpc::RunResult r = m.run("COMMAND.COM", "/c PMLOOP.COM");
    if (r.exit_status != 0) state.SkipWithError("the program did not come back to real mode");
    instructions += m.processor().instructions();
  }
  state.counters["instructions_per_second"] =
      benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProtectedModeLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A program run flat out, with what it does counted by the rate of `per_run` units a run.
void run_counting(benchmark::State& state, const char* command, const char* counter, double per_run) {
  double units = 0, instructions = 0;
  for (auto _ : state) {
    vpc::Machine m(config_for(vpc::Speed::max));
    m.run("COMMAND.COM", command);
    if (m.processor().instructions() < 1000) state.SkipWithError("the program did not run");
    units += per_run;
    instructions += static_cast<double>(m.processor().instructions());
  }
  state.counters[counter] = benchmark::Counter(units, benchmark::Counter::kIsRate);
  state.counters["instructions_per_second"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
}

// `rep movsd` of 64 KB, 2,000 times (target: at least 500 MB/s).
void BM_RepMovsd(benchmark::State& state) {
  run_counting(state, "/c MOVSD.COM", "bytes_per_second", 2000.0 * 65536);
}
BENCHMARK(BM_RepMovsd)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Byte stores to the mode 13h frame buffer, 64 million of them (target: 50 M pixels/s).
void BM_Mode13hPixels(benchmark::State& state) {
  run_counting(state, "/c PIXELS.COM", "pixels_per_second", 1000.0 * 64000);
}
BENCHMARK(BM_Mode13hPixels)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 50 million stores to a variable in the page of the code that runs, each with three register
// instructions.
void BM_StoresBesideTheCode(benchmark::State& state) {
  run_counting(state, "/c STORES.COM", "stores_per_second", 50.0 * 1000000);
}
BENCHMARK(BM_StoresBesideTheCode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Five seconds of a program that runs until it is stopped, at real speed, headless: the share of
// one core the whole process takes.
void core_share(benchmark::State& state, const char* command) {
  double used = 0, wall = 0;
  for (auto _ : state) {
    auto c = config_for(vpc::Speed::real);
    c.stop_at = 5 * vpc::kSecond;
    vpc::Machine m(std::move(c));
    const double cpu_before = cpu_seconds();
    const auto before = Clock::now();
    const vpc::RunResult r = m.run("COMMAND.COM", command);
    wall += std::chrono::duration<double>(Clock::now() - before).count();
    used += cpu_seconds() - cpu_before;
    if (r.ended != vpc::Ended::stop) state.SkipWithError("the program ended before it was stopped");
  }
  state.counters["core_percent"] = 100.0 * used / wall;
}

// A mode 13h frame loop on the retrace (target: at most 3 %).
void BM_RetraceWaitAtRealSpeed(benchmark::State& state) { core_share(state, "/c RETRACE.COM"); }
BENCHMARK(BM_RetraceWaitAtRealSpeed)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// In 32-bit protected mode: a HLT loop woken by the timer through the program's own interrupt
// table, and the same program with interrupts off polling the retrace (target: at most 3 %).
void BM_ProtectedModeHaltAtRealSpeed(benchmark::State& state) { core_share(state, "/c PMIDLE.COM"); }
BENCHMARK(BM_ProtectedModeHaltAtRealSpeed)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
void BM_ProtectedModePollAtRealSpeed(benchmark::State& state) { core_share(state, "/c PMPOLL.COM"); }
BENCHMARK(BM_ProtectedModePollAtRealSpeed)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// From the interpreter's EXEC to the program's first instruction (the processor made on the way,
// as for the first DOS program of a run), and the whole run of a machine around it.
void BM_StartToFirstInstruction(benchmark::State& state) {
  double to_first = 0;
  for (auto _ : state) {
    Clock::time_point exec_at{}, start_at{};
    auto c = config_for(vpc::Speed::max);
    c.trace = [&](const vpc::TraceEvent& e) {
      if (e.event == "exec") exec_at = Clock::now();
      if (e.event == "start") start_at = Clock::now();
    };
    vpc::Machine m(std::move(c));
    m.run("COMMAND.COM", "/c RET.COM");
    to_first += std::chrono::duration<double, std::milli>(start_at - exec_at).count();
  }
  state.counters["exec_to_first_instruction_ms"] = to_first / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartToFirstInstruction)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
