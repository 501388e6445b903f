// The two 8237 DMA controllers of an AT: channels 0-3 move bytes (ports 00h-0Fh), channels 4-7
// move words (ports C0h-DEh, every second port), each with its page register at 81h-8Fh. The
// controller never moves anything by itself: a card on a channel takes bytes or words from guest
// memory (or gives them) at its own pace, and the controller counts them as the chip would. The
// card is brought up to the time of every access to its channel first, so a program that reads
// the current address or count back sees where the transfer is at that moment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/devices/port_bus.h"

namespace vpc {

struct TraceEvent;

// What sits on a channel's request line.
class DmaDevice {
 public:
  virtual ~DmaDevice() = default;
  // Makes the transfers the device would have made up to time t.
  virtual void catch_up(Nanos t) = 0;
};

class Dma : public PortDevice {
 public:
  static constexpr int kChannels = 8;
  // Mode register fields.
  static constexpr uint8_t kTransferMask = 0x0C, kVerify = 0x00, kToMemory = 0x04, kFromMemory = 0x08;
  static constexpr uint8_t kAutoInit = 0x10, kDecrement = 0x20;
  static constexpr uint8_t kModeMask = 0xC0, kDemand = 0x00, kSingle = 0x40, kBlock = 0x80, kCascade = 0xC0;

  struct Channel {
    uint16_t base_address = 0, base_count = 0;
    uint16_t address = 0, count = 0;  // current: what the next unit uses, and units left less one
    uint8_t page = 0;
    uint8_t mode = 0;
    bool masked = true;
    bool terminal = false;   // reached terminal count since the status was last read
    bool requested = false;  // a software request through the request register
    uint64_t cycles = 0;     // auto-initialised terminal counts since the channel was unmasked
    DmaDevice* device = nullptr;
  };

  Dma();
  void attach(PortBus& bus);
  // Guest memory as the controllers address it; bytes past its end read FFh and take no writes.
  void set_memory(uint8_t* memory, std::size_t size) {
    memory_ = memory;
    memory_size_ = size;
  }
  void connect(int channel, DmaDevice* device) { channels_[channel & 7].device = device; }

  uint8_t read_port(uint16_t port, Nanos t) override;
  void write_port(uint16_t port, uint8_t value, Nanos t) override;

  // Whether the channel would serve its device's request now.
  bool ready(int channel) const;
  // Moves up to `units` bytes (channels 0-3) or words (4-7, little-endian into `out`) from guest
  // memory to the device; returns how many moved before the channel stopped at terminal count
  // or was not ready. A verify transfer moves nothing but counts, and leaves `out` as it is.
  std::size_t read(int channel, uint8_t* out, std::size_t units, Nanos t);
  // The same from the device into guest memory.
  std::size_t write(int channel, const uint8_t* in, std::size_t units, Nanos t);

  const Channel& channel(int n) const { return channels_[n & 7]; }
  // Where the channel's next unit comes from, in guest memory.
  uint32_t linear_address(int n) const;
  // A channel that starts or ends its transfers.
  std::function<void(const TraceEvent&)> trace;

 private:
  struct Controller {
    bool flip_flop = false;  // false: the next byte is the low one
    uint8_t command = 0;
    uint8_t temporary = 0;
  };
  static bool word_channel(int n) { return n >= 4; }
  Controller& controller_of(int n) { return controllers_[n >> 2]; }
  void sync(int channel, Nanos t);
  void sync_controller(int first, Nanos t);
  template <class Move>
  std::size_t transfer(int channel, std::size_t units, Nanos t, Move move);
  void write_channel_register(int channel, bool is_count, uint8_t value, Nanos t);
  uint8_t read_channel_register(int channel, bool is_count, Nanos t);
  void write_control(int first, int reg, uint8_t value, Nanos t);
  uint8_t read_control(int first, int reg, Nanos t);
  void set_mask(int channel, bool masked, Nanos t);
  void note(int channel, const char* what, Nanos t);

  std::array<Channel, kChannels> channels_{};
  std::array<Controller, 2> controllers_{};
  uint8_t* memory_ = nullptr;
  std::size_t memory_size_ = 0;
  std::array<uint8_t, 16> page_ports_{};       // 80h-8Fh as written, for the ports no channel uses
  std::array<std::string, kChannels> traced_;  // the set-up last told of each channel
  std::array<bool, kChannels> quiet_{};
};

}  // namespace vpc
