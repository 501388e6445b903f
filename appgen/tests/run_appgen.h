// Runs the application generator headless over a folder with a key script.
#pragma once

#include <string>
#include <string_view>

#include "platform/testing.h"

int appgen_main(std::string_view command_tail);

namespace appgen_test {

inline vpc::testing::Run run_appgen(std::string_view keys, const std::string& dir = "") {
  return vpc::testing::run_program({{"APPGEN.EXE", &appgen_main, 0x1000}}, "APPGEN.EXE", keys, dir);
}

// Row r from column c (both 1-based), n characters, as UTF-8.
inline std::string text_at(const vpc::Machine& m, int row, int column, int n) {
  std::string cells;
  for (int i = 0; i < n; ++i) cells += static_cast<char>(vpc::testing::char_at(m, row, column + i));
  return vpc::cp437_to_utf8(cells);
}

}  // namespace appgen_test

namespace appgen_test {

// A key script that types each line and presses Enter after it.
inline std::string typed(std::initializer_list<std::string_view> lines) {
  std::string script;
  for (std::string_view line : lines) {
    if (!line.empty()) {
      script += " '";
      for (char c : line) script += c == '\'' ? std::string("''") : std::string(1, c);
      script += "'";
    }
    script += " enter";
  }
  return script;
}

}  // namespace appgen_test
