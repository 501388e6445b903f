// Runs the menu, or single routines of it, on a headless machine.
#pragma once

#include <string>
#include <vector>

#include "command/command.h"
#include "packmenu/packmenu.h"
#include "platform/testing.h"

namespace packmenu::testing {

using vpc::testing::attr_at;
using vpc::testing::char_at;
using vpc::testing::screen_row;

// The interpreter is in the table because the menu launches its files through it; a test adds the
// programs that a list should start.
inline std::vector<vpc::ProgramEntry> programs(std::vector<vpc::ProgramEntry> more = {}) {
  std::vector<vpc::ProgramEntry> table = {{"PACKMENU.EXE", &packmenu_main, 0x0800},
                                          {"COMMAND.COM", &command_main, 0x0400}};
  for (auto& p : more) table.push_back(p);
  return table;
}

// No stop time is set, so the keys themselves must lead out of the menu. Inside a list, 'q' only
// returns to the title, and a second one ends the program.
inline vpc::testing::Run run_menu(std::string_view keys, const std::string& dir = "",
                                  std::function<void(vpc::MachineConfig&)> adjust = {},
                                  std::vector<vpc::ProgramEntry> more = {}) {
  return vpc::testing::run_program(programs(std::move(more)), "PACKMENU.EXE", keys, dir, vpc::kNever, "",
                                   std::move(adjust));
}

// The characters of cells [column, column + width) of a row, as text.
inline std::string cells(const vpc::Machine& m, int row, int column, int width) {
  // Columns count from 1. substr() counts bytes, so the cells up to the end of the range must be
  // one byte each in the row's text.
  return screen_row(m, row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(width));
}

// Word i of text page `page`, and of a picture.
inline uint16_t page_word(const vpc::Machine& m, int page, int i) {
  // Pages lie 4,000 bytes apart, so word 81 of page 1, its second row and column, is at byte 4162.
  const auto at = static_cast<std::size_t>(page * 4000 + 2 * i);
  return static_cast<uint16_t>(m.vga().text[at] | m.vga().text[at + 1] << 8);
}
inline uint16_t picture_word(const ScreenPicture& p, int i) {
  return static_cast<uint16_t>(p[static_cast<std::size_t>(2 * i)] | p[static_cast<std::size_t>(2 * i + 1)]
                                                                        << 8);
}
// Compares characters and attributes in text memory, whatever the display start or cell height
// puts on view.
inline bool page_shows(const vpc::Machine& m, int page, const ScreenPicture& p) {
  for (int i = 0; i < 2000; ++i) {
    if (page_word(m, page, i) != picture_word(p, i)) return false;
  }
  return true;
}

}  // namespace packmenu::testing
