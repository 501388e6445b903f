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

// A hardware interrupt nobody hooked (IRQ 0-15 by index): ended at the controllers, so that it
// blocks no line below it.
template <std::size_t Irq>
ServiceResult unhooked(Machine& m, Registers&) {
  unhandled_interrupt(m, static_cast<uint8_t>(Irq < 8 ? 0x08 + Irq : 0x70 + Irq - 8));
  return ServiceResult::done;
}
template <std::size_t... Irq>
constexpr std::array<Service, sizeof...(Irq)> unhooked_table(std::index_sequence<Irq...>) {
  return {&unhooked<Irq>...};
}
constexpr auto kUnhooked = unhooked_table(std::make_index_sequence<16>());

}  // namespace

Service rom_service(uint8_t vector) {
  switch (vector) {
    case 0x00: return &dos::divide_error;
    case 0x0A:
      // The bus's IRQ 2, passed on from IRQ 9. The card's retrace interrupt with no program's
      // handler on it (one that ended and left it on) is turned off at the card as well.
      return [](Machine& m, Registers&) {
        unhandled_interrupt(m, 0x0A);
        if (m.vga().retrace_pending) {
          m.vga().crtc[0x11] |= 0x20;
          m.vga().retrace_pending = false;
        }
        return ServiceResult::done;
      };
    case 0x71:
      // IRQ 9 ends at the slave only: INT 0Ah comes next (the ROM's routine), and whoever
      // answers it ends the cascade at the master.
      return [](Machine& m, Registers&) {
        if (m.pics().in_service(PicPair::kRedirect)) m.pics().slave().end_level(PicPair::kRedirect - 8);
        return ServiceResult::done;
      };
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F: return kUnhooked[vector - 0x08];
    case 0x70:
    case 0x72:
    case 0x73:
    case 0x74:
    case 0x75:
    case 0x76:
    case 0x77: return kUnhooked[vector - 0x68];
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
