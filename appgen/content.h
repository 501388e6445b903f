// The screens and texts of the application generator, converted from the files in content/.
#pragma once

#include <array>
#include <string_view>

namespace appgen {

extern const std::array<std::string_view, 21> kMenuPieces;
extern const std::array<std::string_view, 23> kNotesPieces;
extern const std::array<std::string_view, 34> kExitPieces;

extern const std::string_view kHq;           // headquarters board and its number
extern const std::string_view kExitCredit;   // 42 characters, redrawn while the music plays

}  // namespace appgen
