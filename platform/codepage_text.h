// Text in code page 437 (the PC character set) and in UTF-8, as hosts show and type it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vpc {

// UTF-8 to code page 437 and back.
std::optional<std::string> utf8_to_cp437(std::string_view utf8);
std::string cp437_to_utf8(std::string_view cp437);
char32_t cp437_to_unicode(uint8_t ch);

}  // namespace vpc
