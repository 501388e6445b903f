// What the MOD player kit holds, for tests and front ends that want to look at it. Programs use
// only the four operations of platform/modkit.h.
#pragma once

#include <array>
#include <cstdint>

namespace vpc {
class Machine;
}

namespace modkit {

struct KitState {
  bool initialised = false;
  bool playing = false;
  int last_status = -1;                          // what the last modsetup stored; -1 before any
  std::array<uint8_t, 4> volumes{255, 255, 255, 255};  // as modvolume last set them
  std::array<uint16_t, 3> printer_ports{};       // found by modinit in the BIOS data area
  bool sound = false;                            // mixing for the host's audio output
  uint16_t timer_divisor = 0;                    // channel 0 while playing
  uint64_t interrupts = 0;                       // timer interrupts served since modsetup
  uint64_t chained = 0;                          // of those, passed on to the previous handler
  int loops = 0;                                 // times the module went round to its first position
};

// The kit of a machine's programs, as it stands now (as at power-on when no program used it).
KitState kit_state(const vpc::Machine& machine);

}  // namespace modkit
