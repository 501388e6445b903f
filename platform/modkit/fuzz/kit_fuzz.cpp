// The kit's loading under libFuzzer: the input stands in the current directory as APP2.MOD and
// a program starts it exactly as the exit screen does, lets it play a little, and stops it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/machine.h"
#include "platform/modkit.h"

namespace {

// Reads every frame handed over, so the sanitizers see the whole mix.
class TouchingSink : public vpc::AudioSink {
 public:
  void speaker(vpc::Nanos, bool, uint32_t) override {}
  void music(vpc::Nanos, const int16_t* stereo, std::size_t frames, int) override {
    for (std::size_t i = 0; i < frames * 2; ++i) sum_ += stereo[i];
  }
  int64_t sum_ = 0;
};

int fuzz_program(std::string_view) {
  pc::dos_resize_memory(0x1000);
  modkit::modinit();
  modkit::modvolume(255, 255, 255, 255);
  uint16_t status = 0xFFFF;
  modkit::modsetup("APP2.MOD", 4, 0, 10000, 7, &status);
  if (status != 0) {
    if (status != 1 && status != 4) std::abort();
    return 1;
  }
  pc::busy_loop(300'000);
  modkit::modvolume(128, 64, 32, 0);
  pc::delay_ms(100);
  modkit::modstop();
  return 0;
}

const std::string& folder() {
  static const std::string path = [] {
    const auto p = std::filesystem::temp_directory_path() / ("modkit-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  {
    std::ofstream out(folder() + "/APP2.MOD", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TouchingSink sink;
  vpc::MachineConfig config;
  config.programs = {{"FUZZ.EXE", &fuzz_program}};
  config.dir = folder();
  config.audio = &sink;
  vpc::Machine machine(std::move(config));
  const vpc::RunResult result = machine.run("FUZZ.EXE");
  // Whatever the file held, the program ends and the timer is back.
  if (result.ended != vpc::Ended::exit || !machine.vectors().restored() || machine.pit().channel[0].divisor != 65536)
    std::abort();
  return 0;
}
