// Which sound cards a machine has, as the run's --sound option names them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vpc {

struct SoundCards {
  enum class Fm { none, opl2, opl3 };
  bool sb16 = true;  // the Sound Blaster 16 at 220h, with its OPL3
  bool gus = true;   // the Gravis UltraSound at 240h
  Fm fm = Fm::opl3;  // the FM chip at 388h: the SB16's own, an AdLib's OPL2, or none

  bool operator==(const SoundCards&) const = default;
};

// "sb16,gus" (the default), "sb16", "gus", "opl3" (an OPL3 alone), "adlib" (an OPL2 alone),
// "none", or a list of them; nullopt and `error` set for anything else.
std::optional<SoundCards> parse_sound_cards(std::string_view list, std::string& error);
std::string sound_cards_name(const SoundCards& cards);

}  // namespace vpc
