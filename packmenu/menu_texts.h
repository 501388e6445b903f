// The menu's entries, converted from content/menu.txt (or a pack's own) at build time.
#pragma once

#include <string_view>

namespace packmenu {

extern const std::string_view kAnsiEntry;
extern const std::string_view kVgaEntry;
extern const std::string_view kExitEntry;

}  // namespace packmenu
