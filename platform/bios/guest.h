// The BIOS as DOS programs on the processor call it. The processor's ROM stubs pass each INT to
// one of these services, which takes its arguments from the registers, leaves its results there
// and reaches buffers in guest memory (Machine::memory()). They run the same video and
// keyboard routines as the built-in programs' BIOS calls of pc.h.
#pragma once

#include <cstdint>

#include "platform/cpu/registers.h"

namespace vpc {
class Board;
}

namespace vpc::bios {

cpu::ServiceResult video_service(Board& m, cpu::Registers& r);      // INT 10h
cpu::ServiceResult equipment_service(Board& m, cpu::Registers& r);  // INT 11h
cpu::ServiceResult memory_service(Board& m, cpu::Registers& r);     // INT 12h
cpu::ServiceResult system_service(Board& m, cpu::Registers& r);     // INT 15h
cpu::ServiceResult keyboard_service(Board& m, cpu::Registers& r);   // INT 16h (wait: no key yet)
cpu::ServiceResult clock_service(Board& m, cpu::Registers& r);      // INT 1Ah
cpu::ServiceResult mouse_service(Board& m, cpu::Registers& r);      // INT 33h: no driver
cpu::ServiceResult fast_output(Board& m, cpu::Registers& r);        // INT 29h: AL to the console
// A vector with no service: traced once for each function (AH) as `unknown_service`; the
// registers stay as they were, as after the ROM's IRET.
cpu::ServiceResult unknown_service(Board& m, cpu::Registers& r, uint8_t vector);
// Vectors a PC's ROM answers with an IRET by design (the hardware interrupts, the hooks a program
// may take such as 1Ch and 28h, and the vectors that point to tables): not traced.
bool quiet_vector(uint8_t vector);
// INT 15h's extended-memory functions (88h, 87h, E801h, 2400h-2403h) and the configuration
// table (C0h); false for any other function.
bool extended_service(Board& m, cpu::Registers& r);

// The video ROM at C000h: its signature and the character sets that AX=1130h and the vectors
// 1Fh and 43h point to. build_video_rom writes it into guest memory (1 MB at least); the video
// services write it themselves when they find it missing.
constexpr uint16_t kVideoRomSegment = 0xC000;
constexpr uint16_t kRomFont8x16 = 0x1000;  // 256 x 16
constexpr uint16_t kRomFont8x14 = 0x2000;  // 256 x 14
constexpr uint16_t kRomFont8x8 = 0x2E00;   // 256 x 8; characters 80h-FFh from kRomFont8x8Upper
constexpr uint16_t kRomFont8x8Upper = kRomFont8x8 + 128 * 8;
constexpr uint16_t kRomNoAlternates = 0x3600;   // the empty 9-dot replacement list
constexpr uint16_t kRomFunctionality = 0x3610;  // what AH=1Bh says the adapter can do
void build_video_rom(uint8_t* memory);

// What a VGA PC with one diskette drive and a maths coprocessor reports.
constexpr uint16_t kEquipment = 0x0023;  // INT 11h: diskette, coprocessor, 80x25 colour
constexpr uint16_t kBaseMemoryKb = 640;  // INT 12h

}  // namespace vpc::bios
