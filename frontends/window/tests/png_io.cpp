/*
 * Reads and writes whole PNG files through libpng's simplified API and checks a drawn picture
 * against a stored one. matches_golden either replaces the reference through save_png, or loads it
 * with read_png, looks for the first difference and saves the drawn picture if there is one.
 */
#include "png_io.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace window::testing {

bool read_png(const std::string& path, vpc::Image& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
  std::vector<uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
  // A row stride of 0 means rows without padding, which fits the width times height buffer. out is
  // changed only after this succeeds, so a failed read leaves the caller's picture as it was.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(pixels.size());
  // Pictures are held as 0x00RRGGBB, so alpha is dropped here and put back as opaque in save_png.
  for (std::size_t i = 0; i < pixels.size(); ++i) out.pixels[i] = pixels[i] & 0xFFFFFF;
  return true;
}

bool save_png(const std::string& path, const vpc::Image& in) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(in.width);
  image.height = static_cast<png_uint_32>(in.height);
  image.format = PNG_FORMAT_BGRA;
  // in.pixels must hold width times height words, because libpng reads that many going by the
  // header fields.
  std::vector<uint32_t> pixels(in.pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = in.pixels[i] | 0xFF000000u;
  return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

::testing::AssertionResult matches_golden(const std::string& name, const vpc::Image& actual) {
  const std::string reference = std::string(WINDOW_TEST_CONTENT) + "/" + name + ".png";
  if (const char* update = std::getenv("ARTPACK_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    if (!save_png(reference, actual)) return ::testing::AssertionFailure() << "cannot write " << reference;
    return ::testing::AssertionSuccess();
  }
  vpc::Image expected;
  if (!read_png(reference, expected)) return ::testing::AssertionFailure() << "cannot read " << reference;
  std::string why;
  // Sizes are compared first because the loop below uses one index for both pictures.
  if (expected.width != actual.width || expected.height != actual.height) {
    why = "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", expected " +
          std::to_string(expected.width) + "x" + std::to_string(expected.height);
  } else {
    for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
      // The whole word is compared and read_png clears the top byte, so the drawn picture must
      // have it clear too. At width 640, index 645 is reported as pixel (5, 1).
      if (actual.pixels[i] != expected.pixels[i]) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel (%d, %d) is %06X, expected %06X",
                      static_cast<int>(i % actual.width), static_cast<int>(i / actual.width),
                      actual.pixels[i], expected.pixels[i]);
        why = text;
        break;
      }
    }
  }
  if (why.empty()) return ::testing::AssertionSuccess();
  const std::string written = (std::filesystem::current_path() / (name + "-ACTUAL.png")).string();
  save_png(written, actual);
  return ::testing::AssertionFailure() << name << ": " << why << "; the picture drawn is in " << written;
}

}  // namespace window::testing
