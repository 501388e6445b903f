// The machine's BIOS and DOS services as DOS programs on the processor reach them: one function
// per interrupt vector, called with the guest's registers when its INT n arrives at the ROM.
#pragma once

#include <cstdint>

#include "platform/bios/guest.h"
#include "platform/cpu/registers.h"

namespace vpc {
class Machine;
}

namespace vpc::cpu {

using Service = ServiceResult (*)(Machine&, Registers&);

// The service behind vector n, or nullptr when the ROM only returns (IRET).
Service rom_service(uint8_t vector);

}  // namespace vpc::cpu

// The services, each in the part of the machine it belongs to (the BIOS ones in
// platform/bios/guest.h).
namespace vpc::dos {
cpu::ServiceResult divide_error(Machine& m, cpu::Registers& r);  // INT 00h as DOS leaves it
cpu::ServiceResult terminate(Machine& m, cpu::Registers& r);     // INT 20h
cpu::ServiceResult dos_service(Machine& m, cpu::Registers& r);   // INT 21h
cpu::ServiceResult resident(Machine& m, cpu::Registers& r);      // INT 27h
cpu::ServiceResult multiplex(Machine& m, cpu::Registers& r);     // INT 2Fh
void xms_call(Machine& m, cpu::Registers& r);                    // the XMS entry point
}  // namespace vpc::dos
