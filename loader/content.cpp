// The intro's built-in content.
#include <array>
#include <cstdint>

#include "loader/loader.h"

namespace loader {

const LoaderSettings kShippedSettings = {2, 9, 1};

namespace {

constexpr uint8_t kKey = 0x5A;

constexpr std::array<uint8_t, 64> scramble(const char (&text)[65]) {
  std::array<uint8_t, 64> out{};
  for (int i = 0; i < 64; ++i) out[i] = static_cast<uint8_t>(text[i]) ^ kKey;
  return out;
}

constexpr auto kScrambled = scramble("  tAVRO art pack - thanks for watching - call the tAVRO HQ board");

constexpr std::array<uint8_t, kPaletteBytes + kPixels> make_picture() {
  std::array<uint8_t, kPaletteBytes + kPixels> block{};
  for (int i = 0; i < 256; ++i) {
    block[i * 3] = static_cast<uint8_t>(i % 64);
    block[i * 3 + 1] = static_cast<uint8_t>((i / 4) % 64);
    block[i * 3 + 2] = static_cast<uint8_t>(63 - i % 64);
  }
  block[0] = block[1] = block[2] = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) block[kPaletteBytes + y * 320 + x] = static_cast<uint8_t>((x + y) / 2 % 256);
  return block;
}

constexpr auto kPicture = make_picture();

}  // namespace

const uint8_t kExitLineKey = kKey;
const std::array<uint8_t, 64> kExitLineScrambled = kScrambled;
const std::array<uint8_t, kPaletteBytes + kPixels> kPictureBlock = kPicture;
const std::array<uint8_t, 5 * 4096> kFontSlots{};

}  // namespace loader
