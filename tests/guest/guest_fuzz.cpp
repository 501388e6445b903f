// Arbitrary bytes run as a .COM program by the command interpreter for a short virtual time:
// whatever the program does, the host neither crashes nor hangs, and no sanitizer has a word
// to say.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "command/command.h"
#include "platform/machine.h"

namespace {

// One folder for the whole run, removed when the fuzzer ends.
struct Folder {
  std::filesystem::path path;
  Folder() {
    path = std::filesystem::temp_directory_path() / ("guest_fuzz." + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static Folder folder;
  // Whatever the last program left in its folder goes with it.
  for (const auto& e : std::filesystem::directory_iterator(folder.path))
    std::filesystem::remove_all(e.path());
  {
    std::ofstream out(folder.path / "PROG.COM", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data),
              static_cast<std::streamsize>(std::min<std::size_t>(size, 0xFF00)));
  }
  vpc::MachineConfig config;
  config.programs = {{"COMMAND.COM", &command_main, 0x0400}};
  config.dir = folder.path.string();
  config.stop_at = 50 * vpc::kMillisecond;
  vpc::Machine machine(std::move(config));
  machine.run("COMMAND.COM", "/c PROG.COM");
  return 0;
}
