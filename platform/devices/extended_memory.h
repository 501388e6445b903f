// The memory above the first megabyte and the A20 gate in front of it. With the gate closed
// (as at power-on), address line 20 is held low and the 64 KB above 1 MB show the first 64 KB
// again; open, they are the start of extended memory. The gate is port 92h bit 1 (the fast
// gate) and the keyboard controller's output port bit 1, which both drive the same line here.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/devices/port_bus.h"

namespace vpc {

class ExtendedMemory : public PortDevice {
 public:
  static constexpr uint32_t kStart = 0x100000;
  static constexpr uint16_t kFastGatePort = 0x92;

  // `bytes` of memory above 1 MB; zero pages the host allocates only as they are written.
  explicit ExtendedMemory(uint32_t bytes)
      : size_(bytes), bytes_(static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1))) {}
  void attach(PortBus& bus) { bus.claim(kFastGatePort, this); }

  uint8_t* bytes() { return bytes_.get(); }
  const uint8_t* bytes() const { return bytes_.get(); }
  uint32_t size() const { return size_; }

  bool a20() const { return a20_; }
  void set_a20(bool on) {
    if (on == a20_) return;
    a20_ = on;
    ++a20_changes_;
  }
  // Grows at every change of the gate, for whoever maps memory by it.
  uint32_t a20_changes() const { return a20_changes_; }

  uint8_t read_port(uint16_t, Nanos) override { return a20_ ? 0x02 : 0x00; }
  void write_port(uint16_t, uint8_t value, Nanos) override { set_a20(value & 0x02); }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  uint32_t size_;
  std::unique_ptr<uint8_t, Free> bytes_;
  bool a20_ = false;
  uint32_t a20_changes_ = 0;
};

// A memory size as --memory takes it: "16M", "16MB", "4096K", "4096KB" or a number of MB, from
// 1 MB to 64 MB; in KB.
inline std::optional<uint32_t> parse_memory_size(std::string_view text) {
  uint64_t n = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 1'000'000'000; ++i)
    n = n * 10 + (text[i] - '0');
  if (i == 0) return std::nullopt;
  std::string_view unit = text.substr(i);
  uint64_t kb = 0;
  if (unit.empty() || unit == "M" || unit == "MB" || unit == "m" || unit == "mb")
    kb = n * 1024;
  else if (unit == "K" || unit == "KB" || unit == "k" || unit == "kb")
    kb = n;
  else
    return std::nullopt;
  if (kb < 1024 || kb > 64 * 1024) return std::nullopt;
  return static_cast<uint32_t>(kb);
}

}  // namespace vpc
