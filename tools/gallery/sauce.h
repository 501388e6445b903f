// The SAUCE record an ANSI editor appends to a file: who made it, when, and how it is meant to be
// shown. Read from the last 128 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gallery {

struct Sauce {
  std::string title, author, group;  // UTF-8, trailing blanks removed
  std::string date;                  // YYYY-MM-DD, or empty when the record's is not a date
  uint32_t file_size = 0;            // the size the record gives for the art before it
  uint8_t data_type = 0, file_type = 0;
  uint16_t columns = 0, rows = 0;  // TInfo1 and TInfo2 for character art
  bool ice_colours = false;        // flags bit 0: bright backgrounds instead of blink
  std::string font;                // TInfoS, e.g. "IBM VGA"; empty when not given
};

// The record of a file's bytes; nullopt when it has none.
std::optional<Sauce> read_sauce(std::string_view bytes);

// A field of code page 437 bytes as UTF-8, ended at its first NUL, without trailing blanks.
std::string cp437_field(std::string_view bytes);

}  // namespace gallery
