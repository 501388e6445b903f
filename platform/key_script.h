// The key script of the run options: keys typed and waits, each at its virtual time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/devices/keyboard.h"

namespace vpc {

// A duration of the script and the options: "2500ms", "3s", "1.5s", "140frames".
struct Duration {
  Nanos nanos = 0;
  std::optional<uint64_t> frames;  // set when given in frames
};
std::optional<Duration> parse_duration(std::string_view text);

struct ScriptItem {
  bool is_wait = false;
  Key key;
  Nanos wait = 0;
};

// Parses a key script; on error returns nullopt and says why in `error`.
std::optional<std::vector<ScriptItem>> parse_key_script(std::string_view script, std::string& error);

}  // namespace vpc
