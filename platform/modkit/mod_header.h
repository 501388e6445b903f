// The layout of a 31-sample, 4-channel tracker module as its header describes it, and the checks
// that tell a module from a file that only carries the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace modkit {

constexpr std::size_t kModHeaderBytes = 1084;  // title, 31 sample records, order list, signature
constexpr std::size_t kModPatternBytes = 64 * 4 * 4;
constexpr std::size_t kModRestartOffset = 951;

struct ModLayout {
  int song_length = 0;       // positions in the order list
  int patterns = 0;          // patterns stored after the header
  std::size_t sample_bytes = 0;
  std::size_t total_bytes = 0;  // header, patterns and sample data: what a whole file holds
};

// The layout of the module whose first kModHeaderBytes are `header`, or nullopt when the header
// is not that of a 4-channel module or its sample table or order list is damaged.
std::optional<ModLayout> read_mod_header(const uint8_t* header);

}  // namespace modkit
