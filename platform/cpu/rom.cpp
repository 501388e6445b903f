#include "platform/cpu/rom.h"

#include <cstring>

namespace vpc::cpu {

uint16_t power_on_offset(uint8_t vector) {
  if (vector == 0x08) return kTimerRoutine;
  if (vector == 0x71) return kIrq9Routine;
  if (spare_vector(vector)) return kSpareRoutine;
  return stub_offset(vector);
}

void build_rom(uint8_t* memory) {
  uint8_t* rom = memory + kRomBase;
  // Unused ROM is FFh, which decodes as an invalid instruction: a jump into nowhere ends there.
  std::memset(rom, 0xFF, 0x10000);
  for (int n = 0; n < 256; ++n) {
    uint8_t* stub = rom + stub_offset(static_cast<uint8_t>(n));
    stub[0] = 0xCD;  // INT n: the trap, known by its address
    stub[1] = static_cast<uint8_t>(n);
    stub[2] = 0xCF;  // IRET
    stub[3] = 0x90;
  }
  static constexpr uint8_t kTimer[] = {
      0xCD, 0x08,  // trap: the tick
      0xCD, 0x1C,  // INT 1Ch, through the guest's vector
      0x50,        // PUSH AX
      0xB0, 0x20,  // MOV AL, 20h
      0xE6, 0x20,  // OUT 20h, AL
      0x58,        // POP AX
      0xCF,        // IRET
  };
  std::memcpy(rom + kTimerRoutine, kTimer, sizeof kTimer);
  static constexpr uint8_t kIrq9[] = {
      0xCD, 0x71,  // trap: the slave's end of interrupt
      0xCD, 0x0A,  // INT 0Ah, through the guest's vector
      0xCF,        // IRET
  };
  std::memcpy(rom + kIrq9Routine, kIrq9, sizeof kIrq9);
  rom[kReturnTrap] = 0xCD;
  rom[kReturnTrap + 1] = 0xFF;
  rom[kReturnTrap + 2] = 0xF4;  // HLT, never reached: the machine takes over at the trap
  rom[kXmsEntry] = 0xCD;
  rom[kXmsEntry + 1] = 0x2F;
  rom[kXmsEntry + 2] = 0xCB;  // RETF
  rom[kSpareRoutine] = 0xCF;  // IRET
  // Power-on jump, BIOS date and the AT model byte.
  static constexpr uint8_t kReset[] = {0xEA, 0x00, 0x00, 0x00, 0xF0};
  std::memcpy(rom + 0xFFF0, kReset, sizeof kReset);
  std::memcpy(rom + 0xFFF5, "06/01/92", 8);
  rom[0xFFFE] = 0xFC;
}

std::optional<Trap> rom_trap(uint32_t address) {
  if (address < kRomBase) return std::nullopt;
  const uint32_t offset = address - kRomBase;
  if (offset < 0x400 && offset % 4 == 0) return Trap{TrapKind::service, static_cast<uint8_t>(offset / 4)};
  if (offset == kTimerRoutine) return Trap{TrapKind::tick, 0x08};
  if (offset == kIrq9Routine) return Trap{TrapKind::service, 0x71};
  if (offset == kReturnTrap) return Trap{TrapKind::return_to_machine, 0};
  if (offset == kXmsEntry) return Trap{TrapKind::xms, 0x2F};
  return std::nullopt;
}

}  // namespace vpc::cpu
