// What the machine and DOS both speak of: the programs a machine knows, how a run ends, and the
// events a run reports.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/clock.h"

namespace vpc {

enum class Ended { exit, stop, input, power_off };
const char* ended_name(Ended e);

struct TraceEvent {
  Nanos t = 0;
  std::string event;
  std::vector<std::pair<std::string, std::variant<int64_t, double, bool, std::string>>> fields;
};

// A program's entry point, given its command tail; it may carry data of its own (a test's plan).
using ProgramMain = std::function<int(std::string_view command_tail)>;
struct ProgramEntry {
  std::string name;  // the DOS file name it answers to, e.g. LOADER.EXE
  ProgramMain main = nullptr;
  uint16_t paragraphs = 0x1000;  // memory the loaded image needs
};

// Thrown through a program's frames to end it (DOS exit) or to stop the whole machine.
struct ProgramExit {
  uint8_t status;
};
struct MachineHalt {
  explicit MachineHalt(Ended why, std::optional<int> with = std::nullopt) : reason(why), status(with) {}
  Ended reason;
  std::optional<int> status;  // what the run ends with, where the halt gives one
};

}  // namespace vpc
