/*
 * Takes the bit depth from the raw PNG header, because the decoded RGB no longer shows it.
 */
#include "picture.h"

#include "png_rgb.h"
#include "spawn.h"

namespace tests {

bool load_png(const std::string& path, Picture& out) {
  const std::string file = read_file(path);
  // The 8-byte signature and 25-byte IHDR chunk make 33 bytes, so byte 24 exists.
  if (file.size() < 33) return false;
  out.depth = static_cast<uint8_t>(file[24]);
  return decode_png_rgb(file.data(), file.size(), out.width, out.height, out.pixels);
}

}  // namespace tests
