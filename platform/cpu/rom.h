// The ROM at F000h as guest programs see it: one stub per interrupt vector, through which a
// guest that chains to the BIOS or DOS reaches the machine's own services, the timer interrupt
// routine that calls INT 1Ch as guest code, and the identification bytes at the top.
#pragma once

#include <cstdint>
#include <optional>

namespace vpc::cpu {

constexpr uint16_t kRomSegment = 0xF000;
constexpr uint32_t kRomBase = 0xF0000;
constexpr uint16_t stub_offset(uint8_t vector) { return static_cast<uint16_t>(vector * 4); }
// INT 8: the tick counted natively, then INT 1Ch, the end of interrupt and IRET.
constexpr uint16_t kTimerRoutine = 0x0400;
// INT 71h (IRQ 9): the slave's end of interrupt, then INT 0Ah, where a program of the PC found
// the bus's IRQ 2, and IRET.
constexpr uint16_t kIrq9Routine = 0x0420;
// A far return here hands control back to the machine (a guest handler called by a built-in
// program, or a child program's end).
constexpr uint16_t kReturnTrap = 0x0410;
// The extended memory manager's entry point, called far: the trap, then RETF.
constexpr uint16_t kXmsEntry = 0x0440;
// The vectors neither the BIOS nor DOS serves (60h-6Fh, 78h-FFh) share one bare IRET, as a PC's
// BIOS points them all at one dummy handler (programs look for equal vectors to find free ones).
// An INT n reaches the machine by its number all the same.
constexpr uint16_t kSpareRoutine = 0x0450;
constexpr bool spare_vector(uint8_t vector) { return (vector >= 0x60 && vector < 0x70) || vector >= 0x78; }

// The power-on vector table entry of `vector` (offset in the ROM segment).
uint16_t power_on_offset(uint8_t vector);

// Writes the ROM image into guest memory (which holds 1 MB at least).
void build_rom(uint8_t* memory);

// What an INT instruction executed at linear address `address` means when it is one of the
// ROM's traps: the vector whose service it stands for, or the timer's native tick.
enum class TrapKind { service, tick, return_to_machine, xms };
struct Trap {
  TrapKind kind;
  uint8_t vector;
};
std::optional<Trap> rom_trap(uint32_t address);

}  // namespace vpc::cpu
