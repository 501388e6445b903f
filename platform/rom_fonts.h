// The built-in character sets in PC character order, made at build time from the console fonts.
#pragma once

#include <cstdint>

namespace vpc {

const uint8_t* rom_font_8x8();   // 256 x 8
const uint8_t* rom_font_8x14();  // 256 x 14
const uint8_t* rom_font_8x16();  // 256 x 16

}  // namespace vpc
