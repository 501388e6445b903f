// Helpers for tests that run programs on a headless machine and look at what a user would see.
#pragma once

#include <filesystem>
#include <ostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace vpc::testing {

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  void write(const std::string& name, std::string_view bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

struct Run {
  std::unique_ptr<Machine> machine;
  RunResult result;
};

// A program that runs `program` over the test's `data`: where it puts what it sees, or what it
// is to do.
template <class T>
ProgramMain program_with(int (*program)(T&), T& data) {
  return [program, &data](std::string_view) { return program(data); };
}

// Builds a headless machine at max speed over `dir` with the given programs and key script,
// runs `program` and keeps the machine for inspection.
Run run_program(std::vector<ProgramEntry> programs, std::string_view program, std::string_view keys = "",
                std::string dir = "", Nanos stop_at = kNever, std::string_view tail = "",
                std::function<void(MachineConfig&)> adjust = {});

// Row r (1-based) of text page 0 as UTF-8, and one cell.
std::string screen_row(const Machine& m, int row);
uint8_t char_at(const Machine& m, int row, int column);  // 1-based
uint8_t attr_at(const Machine& m, int row, int column);

// Row r (1-based) of text page 0 as a test expects it whole: the characters as they are in text
// memory, trailing blanks left out, and the attributes as runs in hex, "07*2 27" for two cells of
// 07h and then 27h to the end of the row.
struct TextRow {
  std::string text;
  std::string attributes;
  bool operator==(const TextRow&) const = default;
};
TextRow text_row(const Machine& m, int row);
std::ostream& operator<<(std::ostream& out, const TextRow& row);

}  // namespace vpc::testing
