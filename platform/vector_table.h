// The interrupt vectors, in both views: the table in guest memory that DOS programs read and
// write (segment:offset), and the machine's own handlers behind the ROM's stubs, which the
// built-in programs set and call. Both are kept against their power-on state, so that a run can
// tell whether every program put back what it took.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/pc.h"

namespace vpc {

class Board;

class VectorTable {
 public:
  // `memory` holds the table as the ROM left it at power-on. Every change costs a DOS call on the
  // board's clock and is traced with the name `program` gives; `guest_handler` is the handler
  // a built-in program is given for a vector that leads to guest code.
  VectorTable(uint8_t* memory, Board& board, std::function<std::string()> program,
              pc::InterruptHandler guest_handler);

  // The entry as guests see it (segment << 16 | offset), and whether it still leads to the
  // machine's own handler through the ROM.
  uint32_t guest(uint8_t n) const;
  void set_guest(uint8_t n, uint16_t segment, uint16_t offset);
  bool in_rom(uint8_t n) const;

  const pc::Vector& host(uint8_t n) const { return host_[n]; }
  // A vector as a built-in program finds it: the machine's handler, or one that calls guest code.
  pc::Vector vector(uint8_t n) const;
  void set(uint8_t n, pc::Vector v);
  // A handler that is there from power-on.
  void install(uint8_t n, pc::Vector v) { host_[n] = power_on_host_[n] = v; }
  // Puts back a handler saved with a process as it ends: no program sets it, so nothing is traced.
  void put_back(uint8_t n, pc::Vector v) { host_[n] = v; }
  // True when every vector a program set is as it was at power-on.
  bool restored() const;

  // The vector number and the guest address a guest handler's context holds.
  static uint8_t handle_vector(void* context);
  static uint32_t handle_address(void* context);

 private:
  uint8_t* memory_;
  Board& board_;
  std::function<std::string()> program_;
  pc::InterruptHandler guest_handler_;
  std::array<uint32_t, 256> power_on_guest_{};
  std::array<pc::Vector, 256> host_{};
  std::array<pc::Vector, 256> power_on_host_{};
  std::array<bool, 256> set_{};
};

}  // namespace vpc
