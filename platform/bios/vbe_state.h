// INT 10h AX=4F04h: the video state saved to a guest's buffer and put back, as a TSR or a task
// switcher does around a program that set a mode of its own.
#pragma once

#include "platform/cpu/registers.h"

namespace vpc {
class Board;
}

namespace vpc::bios {

// DL=00h the buffer's size in 64-byte blocks (BX), 01h save to ES:BX, 02h restore from ES:BX;
// CX says what: bit 0 the controller's registers, 1 the BIOS data, 2 the DAC, 3 the SVGA state.
void save_restore_state(Board& m, cpu::Registers& r);

}  // namespace vpc::bios
