// What the sound cards cost the host: a DOS program keeping a 44.1 kHz 16-bit stereo stream
// going on the Sound Blaster 16 (auto-initialised DMA, a half refilled at each interrupt), and a
// 32-voice song on the GUS, each heard through the machine's mix. At real speed headless: the
// share of one core the process takes; at --speed=max: how many times real time the machine
// runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "command/command.h"
#include "platform/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes the mix as a device would, so that all of it is made.
struct Listener : vpc::SoundListener {
  int64_t sum = 0;
  void heard(int64_t, const int16_t* stereo, std::size_t frames) override {
    for (std::size_t i = 0; i < 2 * frames; ++i) sum += stereo[i];
  }
};

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void run(benchmark::State& state, const char* program, vpc::Speed speed, vpc::Nanos length) {
  double used = 0, wall = 0;
  Listener listener;
  for (auto _ : state) {
    vpc::MachineConfig c;
    c.programs = {{"COMMAND.COM", &command_main, 0x0400}};
    c.dir = SOUND_BENCH_DIR;
    c.speed = speed;
    c.stop_at = length;
    c.listeners = {&listener};
    vpc::Machine m(std::move(c));
    const double cpu_before = cpu_seconds();
    const auto before = Clock::now();
    m.run("COMMAND.COM", std::string("/c ") + program);
    wall += std::chrono::duration<double>(Clock::now() - before).count();
    used += cpu_seconds() - cpu_before;
  }
  benchmark::DoNotOptimize(listener.sum);
  const double played = static_cast<double>(length) / 1e9 * static_cast<double>(state.iterations());
  if (speed == vpc::Speed::real) {
    state.counters["core_percent"] = 100.0 * used / wall;
  } else {
    state.counters["times_real_time"] = played / wall;
  }
}

void BM_Sb16StreamAtRealSpeed(benchmark::State& s) {
  run(s, "SBSTREAM.COM", vpc::Speed::real, 5 * vpc::kSecond);
}
void BM_GusSongAtRealSpeed(benchmark::State& s) { run(s, "GUSSONG.COM", vpc::Speed::real, 5 * vpc::kSecond); }
void BM_Sb16StreamAtMaxSpeed(benchmark::State& s) {
  run(s, "SBSTREAM.COM", vpc::Speed::max, 20 * vpc::kSecond);
}
void BM_GusSongAtMaxSpeed(benchmark::State& s) { run(s, "GUSSONG.COM", vpc::Speed::max, 20 * vpc::kSecond); }
BENCHMARK(BM_Sb16StreamAtRealSpeed)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GusSongAtRealSpeed)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Sb16StreamAtMaxSpeed)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GusSongAtMaxSpeed)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
