// The screens and texts of the application generator, converted from the files in content/
// (or a pack's own content folder) at build time.
#pragma once

#include <span>
#include <string_view>

namespace appgen {

extern const std::span<const std::string_view> kMenuPieces;
extern const std::span<const std::string_view> kNotesPieces;
extern const std::span<const std::string_view> kExitPieces;

extern const std::string_view kGroupName;  // the group's name in the forms and the .APP files
extern const std::string_view kAnsiTitle;  // the four forms' titles, centred in their place
extern const std::string_view kVgaTitle;
extern const std::string_view kCourierTitle;
extern const std::string_view kSiteTitle;
extern const std::string_view kHq;          // headquarters board and its number
extern const std::string_view kExitCredit;  // 42 characters, redrawn while the music plays

}  // namespace appgen
