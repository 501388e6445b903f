#include "platform/modkit/mod_header.h"

#include <cstring>

namespace modkit {

namespace {

uint16_t word_be(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

bool four_channel_signature(const uint8_t* s) {
  // The trackers that wrote 4-channel modules with 31 samples marked them so; a module with more
  // channels or the old 15-sample layout is not what the kit plays.
  for (const char* tag : {"M.K.", "M!K!", "FLT4", "4CHN"}) {
    if (std::memcmp(s, tag, 4) == 0) return true;
  }
  return false;
}

}  // namespace

std::optional<ModLayout> read_mod_header(const uint8_t* header) {
  if (!four_channel_signature(header + 1080)) return std::nullopt;
  ModLayout layout;
  for (int i = 0; i < 31; ++i) {
    const uint8_t* record = header + 20 + i * 30;
    const std::size_t length = std::size_t{word_be(record + 22)} * 2;
    const uint8_t finetune = record[24];
    const uint8_t volume = record[25];
    // Finetune is a signed nibble and the volume tops out at 64: anything else is not a sample
    // record a tracker wrote.
    if ((finetune & 0xF0) != 0 || volume > 64) return std::nullopt;
    layout.sample_bytes += length;
  }
  layout.song_length = header[950];
  if (layout.song_length < 1 || layout.song_length > 128) return std::nullopt;
  int highest = -1;
  for (int i = 0; i < 128; ++i) {
    const uint8_t pattern = header[952 + i];
    if (pattern >= 128) {
      if (i < layout.song_length) return std::nullopt;
      continue;  // left over past the song's end by some trackers; not stored, not played
    }
    if (pattern > highest) highest = pattern;
  }
  // The trackers store every pattern the whole list names, played or not.
  layout.patterns = highest + 1;
  layout.total_bytes = kModHeaderBytes + static_cast<std::size_t>(layout.patterns) * kModPatternBytes + layout.sample_bytes;
  return layout;
}

}  // namespace modkit
