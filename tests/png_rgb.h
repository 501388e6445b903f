// A PNG file's pixels as a viewer decodes them, each as 0xRRGGBB.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tests {

// On false, width, height and pixels keep their old values.
inline bool decode_png_rgb(const void* file, std::size_t size, int& width, int& height,
                           std::vector<uint32_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file, size)) return false;
  image.format = PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE depends on the format, so the format must be set first.
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  pixels.resize(rgb.size() / 3);
  // Rows are packed without padding (stride 0), so pixel i starts at byte i * 3: bytes AA 55 00
  // become 0xAA5500.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint32_t>(rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2]);
  return true;
}

}  // namespace tests
