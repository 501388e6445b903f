// Arbitrary bytes through the console device, as `type` would send a file: the cursor must stay
// on the screen after every write, and nothing may be written outside text memory.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/machine.h"

namespace {

const uint8_t* g_data;
std::size_t g_size;

int type_program(std::string_view) {
  auto& m = vpc::current_machine();
  // In chunks, so the check runs between writes the way a file reaches the console.
  for (std::size_t at = 0; at < g_size; at += 7) {
    const int n = static_cast<int>(std::min<std::size_t>(7, g_size - at));
    pc::dos_write(1, g_data + at, n);
    if (m.cursor_row() >= m.text_rows() || m.cursor_column() >= 80) std::abort();
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  g_data = data;
  g_size = size;
  vpc::MachineConfig config;
  config.programs = {{"TYPE.EXE", &type_program}};
  config.stop_at = 600 * vpc::kSecond;
  vpc::Machine machine(std::move(config));
  machine.run("TYPE.EXE");
  if (machine.key_buffer().keys().size() > vpc::KeyBuffer::kCapacity) std::abort();
  return 0;
}
