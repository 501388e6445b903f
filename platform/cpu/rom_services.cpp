#include <array>
#include <utility>

#include "platform/cpu/services.h"
#include "platform/machine.h"

namespace vpc::cpu {

namespace {

// A vector the ROM has no service for: the call is traced, and returns as the ROM's IRET does.
template <std::size_t N>
ServiceResult unknown(Machine& m, Registers& r) {
  return bios::unknown_service(m, r, static_cast<uint8_t>(N));
}
template <std::size_t... N>
constexpr std::array<Service, sizeof...(N)> unknown_table(std::index_sequence<N...>) {
  return {&unknown<N>...};
}
constexpr auto kUnknown = unknown_table(std::make_index_sequence<256>());

}  // namespace

Service rom_service(uint8_t vector) {
  switch (vector) {
    case 0x00: return &dos::divide_error;
    case 0x0A:
      // The card's retrace interrupt with no program's handler on it (one that ended and left
      // it on): ended at the controller and turned off at the card, so the lines below it go on.
      return [](Machine& m, Registers&) {
        if (m.pic().isr & 0x04) m.pic().end_of_interrupt();
        m.vga().crtc[0x11] |= 0x20;
        m.vga().retrace_pending = false;
        return ServiceResult::done;
      };
    case 0x10: return [](Machine& m, Registers& r) { return bios::video_service(m, r); };
    case 0x11: return [](Machine& m, Registers& r) { return bios::equipment_service(m, r); };
    case 0x12: return [](Machine& m, Registers& r) { return bios::memory_service(m, r); };
    case 0x15: return [](Machine& m, Registers& r) { return bios::system_service(m, r); };
    case 0x16: return [](Machine& m, Registers& r) { return bios::keyboard_service(m, r); };
    case 0x1A: return [](Machine& m, Registers& r) { return bios::clock_service(m, r); };
    case 0x20: return &dos::terminate;
    case 0x21: return &dos::dos_service;
    case 0x27: return &dos::resident;
    case 0x29: return [](Machine& m, Registers& r) { return bios::fast_output(m, r); };
    case 0x2F: return &dos::multiplex;
    case 0x33: return [](Machine& m, Registers& r) { return bios::mouse_service(m, r); };
    default: break;
  }
  return bios::quiet_vector(vector) ? nullptr : kUnknown[vector];
}

}  // namespace vpc::cpu
