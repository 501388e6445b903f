// The machine as DOS sees it: what dos::Host asks, served by the machine's clock, memory,
// console, keyboard, vectors and processor.
#pragma once

#include "platform/dos/host.h"
#include "platform/machine.h"

namespace vpc {

// Passes what DOS asks for on to one machine, so that DOS code depends on the host interface and
// not on the machine itself. It keeps nothing but a reference, so the machine must outlive it, and
// each answer reflects the machine's state at the time of the call. Guest memory access is the one
// place that adds logic, choosing between plain memory and the VGA by address.
class MachineDosHost final : public dos::Host {
 public:
  explicit MachineDosHost(Machine& m) : m_(m) {}

  Nanos now() const override { return m_.now(); }
  void step(Nanos cost) override { m_.step(cost); }
  void trace(TraceEvent e) override { m_.trace(std::move(e)); }
  // The raw array: access through this pointer skips the address wrap, the VGA routing and the ROM
  // write protection of read_guest and write_guest.
  uint8_t* memory() override { return m_.memory(); }
  uint8_t read_guest(uint32_t linear) override {
    // Keeps 20 bits, so addresses wrap at 1 MB: 0x100010 reads 0x00010, and the index below stays
    // inside the array.
    linear &= 0xFFFFF;
    if (linear >= kVideoStart && linear < kRomStart) return m_.vga().cpu_read(linear);
    return m_.memory()[linear];
  }
  void write_guest(uint32_t linear, uint8_t value) override {
    linear &= 0xFFFFF;
    // Writes from 0xC0000 up match neither branch and are dropped, which leaves the ROM unchanged.
    if (linear >= kVideoStart && linear < kRomStart)
      m_.vga().cpu_write(linear, value);
    else if (linear < kVideoStart)
      m_.memory()[linear] = value;
  }

  ExtendedMemory& extended_memory() override { return m_.extended_memory(); }

  void console_write(uint8_t ch) override { m_.console_.write(ch); }
  int read_console_line(uint8_t* buffer, int count) override { return m_.line_editor_.read(buffer, count); }
  uint8_t read_key() override { return m_.keyboard_.dos_read_key(); }
  bool key_waiting() override { return m_.keyboard_.dos_key_waiting(); }
  bool key_pending() const override { return m_.keyboard_.dos_key_pending(); }
  void flush_keys() override { m_.keyboard_.flush(); }
  bool check_ctrl_c() override { return m_.keyboard_.check_ctrl_c(); }

  uint32_t guest_vector(uint8_t n) const override { return m_.vectors_.guest(n); }
  void set_guest_vector(uint8_t n, uint16_t segment, uint16_t offset) override {
    m_.vectors_.set_guest(n, segment, offset);
  }
  pc::Vector vector(uint8_t n) const override { return m_.vector(n); }
  void set_vector(uint8_t n, pc::Vector v) override { m_.vectors_.set(n, v); }
  BreakVectors break_vectors() const override {
    return {m_.vectors_.host(0x22), m_.vectors_.host(0x23), m_.vectors_.host(0x24)};
  }
  void set_break_vectors(const BreakVectors& v) override {
    // Element 0 goes to vector 22h, 1 to 23h and 2 to 24h, the order in which break_vectors fills
    // them.
    for (int i = 0; i < 3; ++i) m_.vectors_.put_back(static_cast<uint8_t>(0x22 + i), v[i]);
  }

  Flow flow() const override { return {m_.timeline_.interrupts_enabled(), m_.guest_active_}; }
  void set_flow(Flow f) override {
    m_.timeline_.set_interrupts(f.interrupts);
    m_.guest_active_ = f.guest_active;
  }
  cpu::Processor& processor() override { return m_.processor(); }
  std::optional<int> run_foreign(const std::string& host_path, std::string_view tail) override {
    // Without a configured runner the answer is the same nullopt as for a program that could not
    // be run.
    if (!m_.config_.foreign) return std::nullopt;
    return m_.config_.foreign(m_, host_path, tail);
  }

 private:
  // Half-open range: 0xBFFFF is still video, 0xC0000 is already ROM.
  static constexpr uint32_t kVideoStart = 0xA0000, kRomStart = 0xC0000;
  Machine& m_;
};

}  // namespace vpc
