// The machine's memory as a processor core sees it: conventional memory and the ROM area as they
// are, the 64 KB above 1 MB wrapped round to 0 (the A20 gate off), and the VGA window as the
// card decodes it: the card's own memory where plain loads and stores reach it byte for byte
// (the text window, the chain-4 frame buffer), the card's decoding access by access elsewhere
// (map mask, latches, write modes); the card's linear frame buffer where it is; and extended
// memory above 1 MB, its first 64 KB behind the A20 gate.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cpu/engine.h"

namespace vpc {
class Vga;
class ExtendedMemory;
}  // namespace vpc

namespace vpc::cpu {

class GuestMemory {
 public:
  // `memory`: the machine's first megabyte; `high`, where the machine has it, what lies above.
  // Maps everything.
  GuestMemory(Engine& engine, uint8_t* memory, Vga& vga, ExtendedMemory* high = nullptr);
  GuestMemory(const GuestMemory&) = delete;
  GuestMemory& operator=(const GuestMemory&) = delete;

  // Maps the video window anew where the card's layout changed since (an OUT to its
  // sequencer or graphics controller can change it); false when nothing changed.
  bool follow_video();
  // Maps the 64 KB above 1 MB anew where the A20 gate changed since: the start of extended
  // memory with the gate open, the first 64 KB again with it closed.
  void follow_a20();

 private:
  struct Window final : MemoryDevice {
    Vga* vga = nullptr;
    uint8_t read(uint32_t address) override;
    void write(uint32_t address, uint8_t value) override;
  };
  struct Run {
    uint32_t start = 0, size = 0;
    uint8_t* direct = nullptr;
    bool operator==(const Run&) const = default;
  };

  Engine& engine_;
  Vga& vga_;
  uint8_t* memory_;
  ExtendedMemory* high_;
  uint32_t a20_mapped_ = ~0u;  // the gate's changes when the 64 KB were mapped
  Window window_;
  std::vector<Run> runs_;
  uint32_t layout_ = ~0u;
};

}  // namespace vpc::cpu
