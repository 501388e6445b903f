// A DOS program file as EXEC reads it: a .COM image, or an MZ header with its load module,
// sizes, start registers and segment fixups.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vpc::dos {

struct Image {
  bool exe = false;
  std::vector<uint8_t> bytes;  // the load module
  uint16_t min_paragraphs = 0, max_paragraphs = 0xFFFF;
  uint16_t ss = 0, sp = 0, cs = 0, ip = 0x100;
  std::vector<std::pair<uint16_t, uint16_t>> relocations;  // offset, segment
};

// The reason a file is not a real-mode program, or empty when it is one.
std::string read_image(const std::vector<uint8_t>& file, Image& image);

}  // namespace vpc::dos
