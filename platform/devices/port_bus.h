// The I/O port bus. Each chip registers the ports it decodes; an access goes to whichever chip
// claimed the port. A port nobody claimed reads FFh (the bus floats high) and drops writes, as an
// ISA bus does.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/clock.h"

namespace vpc {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t read_port(uint16_t port, Nanos t) = 0;
  virtual void write_port(uint16_t port, uint8_t value, Nanos t) = 0;

  // For the machine's passing over polls that cannot succeed. The first time from t on at which
  // a read of `port` may give something other than `value`, and at which (read AND mask) may
  // equal want. A device that cannot tell answers t: every read is made.
  virtual Nanos next_change(uint16_t /*port*/, uint8_t /*value*/, Nanos t) { return t; }
  virtual Nanos next_match(uint16_t /*port*/, uint8_t /*mask*/, uint8_t /*want*/, Nanos t) { return t; }
};

class PortBus {
 public:
  PortBus() { pages_.fill(kNobody); }

  // Routes ports [first, last] to `device`; a later claim of the same port wins.
  void claim(uint16_t first, uint16_t last, PortDevice* device) {
    for (uint32_t p = first; p <= last; ++p) page(static_cast<uint16_t>(p))[p & 0xFF] = device;
  }
  void claim(uint16_t port, PortDevice* device) { claim(port, port, device); }
  PortDevice* owner(uint16_t port) const { return pages_[port >> 8][port & 0xFF]; }

  uint8_t read(uint16_t port, Nanos t) {
    PortDevice* d = owner(port);
    return d ? d->read_port(port, t) : 0xFF;
  }
  void write(uint16_t port, uint8_t value, Nanos t) {
    if (PortDevice* d = owner(port)) d->write_port(port, value, t);
  }

 private:
  // The map in pages of 256 ports, each made when a chip first claims a port in it: a PC decodes
  // a few dozen of the 65,536 ports, and a machine starts without filling a table of them all.
  static constexpr uint32_t kPageSize = 0x100;
  static inline PortDevice* const kNobody[kPageSize] = {};
  PortDevice** page(uint16_t port) {
    std::unique_ptr<PortDevice*[]>& own = owned_[port >> 8];
    if (!own) {
      own = std::make_unique<PortDevice*[]>(kPageSize);
      pages_[port >> 8] = own.get();
    }
    return own.get();
  }
  std::array<PortDevice* const*, kPageSize> pages_{};
  std::array<std::unique_ptr<PortDevice*[]>, kPageSize> owned_;
};

}  // namespace vpc
