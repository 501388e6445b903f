// The intro's built-in content that is not converted from files: the effect selectors, the
// exit line and the song. The picture, font slots and scroll text come from loader/content.
#include <array>
#include <cstdint>

#include "loader/loader.h"

namespace loader {

const LoaderSettings kShippedSettings = {2, 9, 1};

namespace {

constexpr uint8_t kKey = 0xA7;

constexpr std::array<uint8_t, 64> scramble(const char (&text)[65]) {
  std::array<uint8_t, 64> out{};
  for (int i = 0; i < 64; ++i) out[i] = static_cast<uint8_t>(text[i]) ^ kKey;
  return out;
}

}  // namespace

const uint8_t kExitLineKey = kKey;
const std::array<uint8_t, 64> kExitLineScrambled =
    scramble("tAVRO art pack \xFE greets to all scene members \xFE call the tAVRO HQ");

// No music ships with the intro: a header counting no notes.
const std::array<uint8_t, kSongBytes> kSong{};

LoaderContent shipped_content() {
  return LoaderContent{kShippedSettings, &kPictureBlock, kScrollText, kSong};
}

}  // namespace loader
