// Pictures a run wrote, decoded as a viewer decodes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tests {

struct Picture {
  int width = 0, height = 0, depth = 0;  // depth: bits a sample, as the PNG header says
  std::vector<uint32_t> pixels;          // 0xRRGGBB
  uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Every pixel of a PNG file as RGB.
bool load_png(const std::string& path, Picture& out);

}  // namespace tests
