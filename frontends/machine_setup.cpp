// The machine's configuration from the run options.
#include <cstdio>
#include <filesystem>

#include "frontends/host.h"
#include "platform/dos/dosfs.h"

namespace host {

// Turns the option strings into a machine configuration, checking as it goes: the first bad value
// prints a message naming its option and gives nullopt, which host_main turns into exit status 2.
// An empty disk, key or stop option leaves its field untouched. The speed is worked out
// separately, since it depends on the front end chosen later.
vpc::ForeignRunner dosbox_runner();

std::optional<vpc::MachineConfig> machine_config(const Options& o, const char* self) {
  vpc::MachineConfig config;
  config.programs = program_table();
  config.comspec = !o.no_comspec;
  config.foreign = dosbox_runner();
  config.cycles_per_ms = o.cycles;
  config.cpu = o.cpu;
  const auto memory_kb = vpc::parse_memory_size(o.memory);
  if (!memory_kb) {
    std::fprintf(stderr, "%s: --memory: '%s' is not a size from 1M to 64M\n", self, o.memory.c_str());
    return std::nullopt;
  }
  config.memory_kb = *memory_kb;
  std::string sound_error;
  const auto cards = vpc::parse_sound_cards(o.sound, sound_error);
  if (!cards) {
    std::fprintf(stderr, "%s: --sound: %s\n", self, sound_error.c_str());
    return std::nullopt;
  }
  config.sound = *cards;
  std::error_code ec;
  // If the current directory cannot be read, this overload gives an empty path instead of
  // throwing, and the folder check below refuses it.
  config.dir = o.dir.empty() ? std::filesystem::current_path(ec).string() : o.dir;
  if (!std::filesystem::is_directory(config.dir, ec)) {
    std::fprintf(stderr, "%s: --dir: '%s' is not a folder\n", self, config.dir.c_str());
    return std::nullopt;
  }
  if (!o.disk.empty()) {
    const auto bytes = vpc::DosFs::parse_size(o.disk);
    if (!bytes) {
      std::fprintf(stderr, "%s: --disk: '%s' is not a size (e.g. 256M, 1G, 640K)\n", self, o.disk.c_str());
      return std::nullopt;
    }
    config.disk_bytes = *bytes;
  }
  if (!o.keys.empty()) {
    std::string error;
    auto items = vpc::parse_key_script(o.keys, error);
    if (!items) {
      std::fprintf(stderr, "%s: --keys: %s\n", self, error.c_str());
      return std::nullopt;
    }
    config.keys = std::move(*items);
  }
  if (!o.stop.empty()) {
    auto d = vpc::parse_duration(o.stop);
    if (!d) {
      std::fprintf(stderr, "%s: --stop: '%s' is not a duration (e.g. 2500ms, 3s, 140frames)\n", self,
                   o.stop.c_str());
      return std::nullopt;
    }
    // 140frames stops at retrace_start(139); zero is handled apart so that 1 is never subtracted
    // from it.
    config.stop_at = d->frames ? (*d->frames == 0 ? 0 : vpc::retrace_start(*d->frames - 1)) : d->nanos;
  }
  return config;
}

// `video` must be the resolved choice: a plain "auto" would give real speed even with no front
// end.
vpc::Speed run_speed(const Options& o, const std::string& video) {
  if (o.speed.empty()) return video == "none" ? vpc::Speed::max : vpc::Speed::real;
  return o.speed == "real" ? vpc::Speed::real : vpc::Speed::max;
}

}  // namespace host
