// Runs two loops on the interpreter core where it is built (natively, or as WebAssembly under
// Node.js for the page): checks what they leave, and says how many guest instructions a second
// it ran. Exit status 1 when a loop's result is wrong.
//   engine_check [ROUNDS]      ROUNDS of each loop (default 10,000,000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cpu/engine.h"

namespace {

using vpc::cpu::Registers;
using vpc::cpu::StopReason;

struct Loop {
  const char* what;
  std::vector<uint8_t> code;
  uint32_t per_round;
};

bool run(const Loop& loop, uint32_t rounds) {
  std::vector<uint8_t> memory(0xA0000);
  std::memcpy(memory.data() + 0x10100, loop.code.data(), loop.code.size());
  auto engine = vpc::cpu::make_x86emu_engine();
  engine->map_ram(0, 0xA0000, memory.data());
  Registers r;
  r.cs = r.ds = r.es = r.ss = 0x1000;
  r.eip = 0x100;
  r.esp = 0xFFFE;
  r.ecx = rounds;
  engine->set_registers(r);
  const auto start = std::chrono::steady_clock::now();
  uint64_t executed = 0;
  vpc::cpu::RunResult result;
  do {
    result = engine->run(250'000);  // the processor's slice
    executed += result.executed;
  } while (result.reason == StopReason::budget);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t expected = static_cast<uint64_t>(rounds) * loop.per_round + 1;
  const bool ok = result.reason == StopReason::halted && engine->registers().ecx == 0 && executed == expected;
  std::printf("%s: %llu instructions in %.3f s, %.1f million a second%s\n", loop.what,
              static_cast<unsigned long long>(executed), seconds, executed / seconds / 1e6,
              ok ? "" : " (WRONG)");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t rounds = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 10'000'000;
  const Loop loops[] = {
      // again: dec ecx / jnz again / hlt
      {"register loop (dec ecx, jnz)", {0x66, 0x49, 0x75, 0xFC, 0xF4}, 2},
      // again: mov [di], al / inc di / dec ecx / jnz again / hlt
      {"store loop (mov [di], al, inc di, dec ecx, jnz)",
       {0x88, 0x05, 0x47, 0x66, 0x49, 0x75, 0xF9, 0xF4},
       4},
  };
  bool ok = true;
  for (const Loop& loop : loops) ok = run(loop, rounds) && ok;
  return ok ? 0 : 1;
}
