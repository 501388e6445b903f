// The processor library's buffer of translations under code that stores into itself: guest
// instructions a second while the buffer fills and is flushed, at the size the Unicorn core gives
// it and at smaller and larger ones, and what one flush costs. Each reports the process's
// resident size with the library still open.
#include <benchmark/benchmark.h>
#include <unicorn/unicorn.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/cpu/unicorn_engine.h"

namespace {

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * 4 / 1024;
}

struct Library {
  uc_engine* uc = nullptr;
  std::vector<uint8_t> memory = std::vector<uint8_t>(0x20000);
  explicit Library(uint32_t buffer) {
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) return;
    uc_ctl_set_tcg_buffer_size(uc, buffer);
    uc_mem_map_ptr(uc, 0, memory.size(), UC_PROT_ALL, memory.data());
  }
  ~Library() {
    if (uc) uc_close(uc);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

// `l: mov byte [x],90h / x: nop / jmp l` with its store across a page boundary, 3 million
// instructions in runs of 3,000; the argument is the buffer's size in MB.
void BM_RewritingLoop(benchmark::State& state) {
  const auto buffer = static_cast<uint32_t>(state.range(0)) << 20;
  double instructions = 0, resident = 0;
  for (auto _ : state) {
    Library lib(buffer);
    if (!lib.uc) {
      state.SkipWithError("the library cannot be opened");
      return;
    }
    const uint16_t at = 0x1FFC, x = at + 5;
    const uint8_t code[] = {0xC6, 0x06, static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), 0x90, 0x90,
                            0xEB, 0xF8};
    std::memcpy(lib.memory.data() + at, code, sizeof code);
    uint32_t ip = at;
    for (int run = 0; run < 1000; ++run) {
      if (uc_emu_start(lib.uc, ip, 0, 0, 3000) != UC_ERR_OK) {
        state.SkipWithError("the run failed");
        return;
      }
      uc_reg_read(lib.uc, UC_X86_REG_EIP, &ip);
    }
    instructions += 3e6;
    resident = resident_mb();
  }
  state.counters["instructions_per_second"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
  state.counters["resident_mb"] = resident;
}
BENCHMARK(BM_RewritingLoop)
    ->Arg(4)
    ->Arg(vpc::cpu::UnicornEngine::kTranslationBuffer >> 20)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// One flush of a buffer that holds a few translations; the argument is its size in MB.
void BM_Flush(benchmark::State& state) {
  Library lib(static_cast<uint32_t>(state.range(0)) << 20);
  const uint8_t loop[] = {0x40, 0xEB, 0xFD};  // inc ax / jmp
  std::memcpy(lib.memory.data() + 0x1000, loop, sizeof loop);
  for (auto _ : state) {
    state.PauseTiming();
    uc_emu_start(lib.uc, 0x1000, 0, 0, 1000);
    state.ResumeTiming();
    uc_ctl_flush_tb(lib.uc);
  }
  state.counters["resident_mb"] = resident_mb();
}
BENCHMARK(BM_Flush)
    ->Arg(vpc::cpu::UnicornEngine::kTranslationBuffer >> 20)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
