// INT 10h AX=4Fxxh as DOS programs call it: the VESA BIOS Extension 2.0 of the card's SVGA side
// (platform/devices/vga_svga.h): controller and mode information, mode set with or without the
// linear frame buffer, the window, scan line length, display start, DAC width and palette, and
// the state save.
#pragma once

#include "platform/cpu/registers.h"

namespace vpc {
class Board;
}

namespace vpc::bios {

cpu::ServiceResult vbe_service(Board& m, cpu::Registers& r);

// In the video ROM: the window function that AX=4F01h hands out (the same as AX=4F05h, by a far
// call), the mode list and the identity strings.
constexpr uint16_t kRomVbeWindowFunction = 0x3700;
constexpr uint16_t kRomVbeModeList = 0x3710;
constexpr uint16_t kRomVbeStrings = 0x3760;
constexpr uint16_t kRomVbeProtectedInterface = 0x3800;  // 4F0Ah's table and its 32-bit code

}  // namespace vpc::bios
