// What the virtual PC costs the host: a port access, a frame of the intro, the ANSI console.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "loader/loader.h"
#include "platform/machine.h"

namespace {

vpc::MachineConfig config_with(std::vector<vpc::ProgramEntry> programs) {
  vpc::MachineConfig c;
  c.programs = std::move(programs);
  return c;
}

int port_program(benchmark::State& state) {
  for (auto _ : state) {
    pc::outb(0x3C8, 0x40);
    benchmark::DoNotOptimize(pc::inb(0x3C9));
  }
  return 0;
}

void BM_PortAccess(benchmark::State& state) {
  vpc::Machine m(config_with({{"B.EXE", [&state](std::string_view) { return port_program(state); }}}));
  m.run("B.EXE");
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_PortAccess);

void BM_LoaderFrames(benchmark::State& state) {
  // Ten virtual seconds of the intro at full speed: start effect, reveal, frames.
  uint64_t frames = 0;
  for (auto _ : state) {
    auto c = config_with({{"LOADER.EXE", &loader_main}});
    c.stop_at = 10 * vpc::kSecond;
    vpc::Machine m(std::move(c));
    m.run("LOADER.EXE");
    frames += m.frames();
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoaderFrames)->Unit(benchmark::kMillisecond);

int console_program(benchmark::State& state, const std::string& ansi) {
  for (auto _ : state) pc::dos_write(1, ansi.data(), static_cast<int>(ansi.size()));
  return 0;
}

void BM_AnsiConsole(benchmark::State& state) {
  // A megabyte of ANSI art: colour changes, cursor moves, block characters, line ends.
  std::string ansi;
  const std::string blocks = "\xDB\xDB\xB2\xB1\xB0 \xDC\xDF";
  for (int row = 0; ansi.size() < (1 << 20); ++row) {
    ansi += "\x1b[" + std::to_string(30 + row % 8) + ";" + std::to_string(40 + (row / 8) % 8) + "m";
    for (int k = 0; k < 9; ++k) ansi += blocks;
    ansi += "\x1b[1;5m  tAVRO  \x1b[0m\x1b[3C";
    ansi += "\r\n";
  }
  vpc::Machine m(config_with({{"B.EXE", [&](std::string_view) { return console_program(state, ansi); }}}));
  m.run("B.EXE");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ansi.size()));
}
BENCHMARK(BM_AnsiConsole)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
