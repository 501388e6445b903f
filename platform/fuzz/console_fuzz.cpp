// Arbitrary bytes through the console device, as `type` would send a file: the cursor must stay
// on the screen after every write, and nothing may be written outside text memory.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/machine.h"

namespace {

int type_program(const uint8_t* data, std::size_t size) {
  auto& m = vpc::current_machine();
  // In chunks, so the check runs between writes the way a file reaches the console.
  for (std::size_t at = 0; at < size; at += 7) {
    const int n = static_cast<int>(std::min<std::size_t>(7, size - at));
    pc::dos_write(1, data + at, n);
    if (m.cursor_row() >= m.text_rows() || m.cursor_column() >= 80) std::abort();
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vpc::MachineConfig config;
  config.programs = {{"TYPE.EXE", [data, size](std::string_view) { return type_program(data, size); }}};
  config.stop_at = 600 * vpc::kSecond;
  vpc::Machine machine(std::move(config));
  machine.run("TYPE.EXE");
  if (machine.key_buffer().keys().size() > vpc::KeyBuffer::kCapacity) std::abort();
  return 0;
}
