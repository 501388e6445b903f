#include "platform/cpu/services.h"

namespace vpc::cpu {

Service rom_service(uint8_t vector) {
  switch (vector) {
    case 0x00: return &dos::divide_error;
    case 0x10: return &bios::video_service;
    case 0x11: return &bios::equipment_service;
    case 0x12: return &bios::memory_service;
    case 0x15: return &bios::system_service;
    case 0x16: return &bios::keyboard_service;
    case 0x1A: return &bios::clock_service;
    case 0x20: return &dos::terminate;
    case 0x21: return &dos::dos_service;
    case 0x27: return &dos::resident;
    case 0x2F: return &dos::multiplex;
    case 0x33: return &bios::mouse_service;
    default: return nullptr;
  }
}

}  // namespace vpc::cpu
