// What DOS needs of the machine under it: time, guest memory, the console and keyboard, the
// interrupt vectors, the processor. The machine gives DOS one of these and DOS reaches nothing
// else of it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/pc.h"
#include "platform/program.h"

namespace vpc {
class ExtendedMemory;
}
namespace vpc::cpu {
class Processor;
}

namespace vpc::dos {

class Host {
 public:
  virtual ~Host() = default;

  // ---- time ----
  virtual Nanos now() const = 0;
  virtual void step(Nanos cost) = 0;  // a service's cost; interrupts that are due are taken
  virtual void trace(TraceEvent e) = 0;

  // ---- memory: the guest's first megabyte, linear ----
  virtual uint8_t* memory() = 0;
  // One byte as the processor reaches it, for buffers a program hands DOS: the address wraps at
  // 1 MB (the A20 gate is off), A0000h-BFFFFh is the video card's memory and the ROMs above are
  // not written.
  virtual uint8_t read_guest(uint32_t linear) = 0;
  virtual void write_guest(uint32_t linear, uint8_t value) = 0;
  virtual ExtendedMemory& extended_memory() = 0;  // above 1 MB, with the A20 gate

  // ---- the console device and the keyboard as DOS reads it ----
  virtual void console_write(uint8_t ch) = 0;
  virtual int read_console_line(uint8_t* buffer, int count) = 0;  // through the line editor
  virtual uint8_t read_key() = 0;                                 // 07h: blocking
  virtual bool key_waiting() = 0;                                 // 0Bh, with the idle rules
  virtual bool key_pending() const = 0;                           // a key is there, no time passes
  virtual void flush_keys() = 0;
  virtual bool check_ctrl_c() = 0;

  // ---- interrupt vectors ----
  virtual uint32_t guest_vector(uint8_t n) const = 0;  // segment << 16 | offset
  virtual void set_guest_vector(uint8_t n, uint16_t segment, uint16_t offset) = 0;
  // The vector as a built-in program holds it (a DOS program's handler is called through the
  // processor), and setting one for a built-in handler.
  virtual pc::Vector vector(uint8_t n) const = 0;
  virtual void set_vector(uint8_t n, pc::Vector v) = 0;
  // 22h-24h as the built-in handlers see them; DOS puts them back when a program ends.
  using BreakVectors = std::array<pc::Vector, 3>;
  virtual BreakVectors break_vectors() const = 0;
  virtual void set_break_vectors(const BreakVectors& v) = 0;

  // ---- the processor ----
  // Whether interrupts are enabled and whether guest code owns the processor: a program's run
  // keeps both as its parent had them.
  struct Flow {
    bool interrupts = true;
    bool guest_active = false;
  };
  virtual Flow flow() const = 0;
  virtual void set_flow(Flow f) = 0;
  virtual cpu::Processor& processor() = 0;
  // A program the processor cannot run handed to the host's bridge, when there is one.
  virtual std::optional<int> run_foreign(const std::string& host_path, std::string_view tail) = 0;
};

}  // namespace vpc::dos
