// Pictures of the display as PNG files. A VGA picture has at most 256 colours, so it is written
// with a palette (4 bits a pixel where 16 colours suffice), and compressed for speed rather than
// for the last byte: a gallery of previews is made one process per file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/render/render.h"

namespace host {

// A picture as colour numbers and the colours they stand for: what a palette file holds.
struct IndexedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
};

// The PNG file of `image`: a palette image when it has at most 256 colours, else true colour.
// Empty when the picture is empty or inconsistent.
std::vector<uint8_t> encode_png(const vpc::Image& image);
std::vector<uint8_t> encode_png(const IndexedImage& image);
// The same file as encode_png of the true-colour picture that `image` shows, made without it.
std::vector<uint8_t> encode_png(const vpc::NumberedImage& image);

// A palette picture made row by row, for pictures too tall to hold whole: `rows(y, numbers)`
// fills the `width` colour numbers of row y, called for y = 0, 1, ... in order. 4 bits a pixel
// when the palette has at most 16 colours.
using PngRows = std::function<void(int y, uint8_t* numbers)>;
std::vector<uint8_t> encode_png_rows(int width, int height, const std::vector<uint32_t>& palette,
                                     const PngRows& rows);

// Written beside `path` and put in place whole; `error` names the path and the reason.
bool write_png(const std::string& path, const std::vector<uint8_t>& png, std::string& error);
bool write_png(const std::string& path, const vpc::Image& image, std::string& error);
bool write_png(const std::string& path, const IndexedImage& image, std::string& error);

}  // namespace host
