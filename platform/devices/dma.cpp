#include "platform/devices/dma.h"

#include "platform/program.h"

namespace vpc {

namespace {

// The page register of each channel: 87h for channel 0, 83h, 81h, 82h, then 8Fh (the refresh
// channel 4, kept only), 8Bh, 89h, 8Ah.
constexpr std::array<uint8_t, 8> kPagePort = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

// Control registers in the order of their ports: 08h-0Fh on the first controller, D0h-DEh on the
// second.
enum Control : int {
  kStatusCommand = 0,
  kRequest = 1,
  kSingleMask = 2,
  kModeRegister = 3,
  kClearFlipFlop = 4,
  kTemporaryMasterClear = 5,
  kClearMasks = 6,
  kAllMasks = 7,
};
constexpr uint8_t kControllerDisabled = 0x04;  // command register bit 2

}  // namespace

Dma::Dma() = default;

void Dma::attach(PortBus& bus) {
  bus.claim(0x00, 0x0F, this);
  for (uint16_t p = 0xC0; p <= 0xDE; p += 2) bus.claim(p, this);
  bus.claim(0x81, 0x8F, this);
}

bool Dma::ready(int n) const {
  const Channel& c = channels_[n & 7];
  const Controller& k = controllers_[(n & 7) >> 2];
  return !c.masked && !(k.command & kControllerDisabled) && (c.mode & kModeMask) != kCascade;
}

uint32_t Dma::linear_address(int n) const {
  const Channel& c = channels_[n & 7];
  // A word channel shifts its address by one: the page's lowest bit is not used, and a transfer
  // wraps at 128 KB instead of 64 KB.
  if (word_channel(n))
    return static_cast<uint32_t>(c.page & 0xFE) << 16 | static_cast<uint32_t>(c.address) << 1;
  return static_cast<uint32_t>(c.page) << 16 | c.address;
}

void Dma::note(int n, const char* what, Nanos t) {
  if (!trace) return;
  const Channel& c = channels_[n];
  // A channel set up again as it was (a driver's next single-cycle block) is not told again.
  const std::string set_up =
      std::to_string(linear_address(n)) + " " + std::to_string(c.base_count) + " " + std::to_string(c.mode);
  if (std::string_view(what) == "unmask") {
    quiet_[n] = set_up == traced_[n];
    traced_[n] = set_up;
  }
  if (quiet_[n]) return;
  TraceEvent e{t, "dma", {{"channel", int64_t{n}}, {"transfer", std::string(what)}}};
  e.fields.emplace_back("address", int64_t{linear_address(n)});
  e.fields.emplace_back("count", int64_t{c.base_count} + 1);
  e.fields.emplace_back("auto_init", (c.mode & kAutoInit) != 0);
  // The terminal counts of an auto-initialised transfer are told once, as a number, when it ends.
  if (c.cycles) e.fields.emplace_back("cycles", static_cast<int64_t>(c.cycles));
  trace(e);
}

template <class Move>
std::size_t Dma::transfer(int n, std::size_t units, Nanos t, Move move) {
  n &= 7;
  Channel& c = channels_[n];
  std::size_t done = 0;
  const int unit = word_channel(n) ? 2 : 1;
  while (done < units && ready(n)) {
    const uint32_t at = linear_address(n);
    for (int b = 0; b < unit; ++b)
      move(at + static_cast<uint32_t>(b),
           done * static_cast<std::size_t>(unit) + static_cast<std::size_t>(b));
    ++done;
    c.address = static_cast<uint16_t>(c.mode & kDecrement ? c.address - 1 : c.address + 1);
    if (c.count-- != 0) continue;
    c.terminal = true;
    if (c.mode & kAutoInit) {
      c.address = c.base_address;
      c.count = c.base_count;
      ++c.cycles;
    } else {
      // The end of the transfer masks the channel until the program sets up the next one.
      c.masked = true;
      note(n, "end", t);
      c.cycles = 0;
    }
  }
  return done;
}

std::size_t Dma::read(int n, uint8_t* out, std::size_t units, Nanos t) {
  const bool verify = (channels_[n & 7].mode & kTransferMask) == kVerify;
  return transfer(n, units, t, [&](uint32_t at, std::size_t i) {
    if (verify) return;
    out[i] = memory_ && at < memory_size_ ? memory_[at] : 0xFF;
  });
}

std::size_t Dma::write(int n, const uint8_t* in, std::size_t units, Nanos t) {
  const bool verify = (channels_[n & 7].mode & kTransferMask) == kVerify;
  return transfer(n, units, t, [&](uint32_t at, std::size_t i) {
    if (!verify && memory_ && at < memory_size_) memory_[at] = in[i];
  });
}

void Dma::sync(int n, Nanos t) {
  if (DmaDevice* d = channels_[n & 7].device) d->catch_up(t);
}

void Dma::sync_controller(int first, Nanos t) {
  for (int n = first; n < first + 4; ++n) sync(n, t);
}

void Dma::set_mask(int n, bool masked, Nanos t) {
  Channel& c = channels_[n];
  if (c.masked == masked) return;
  c.masked = masked;
  if (c.device) note(n, masked ? "mask" : "unmask", t);
  if (masked) c.cycles = 0;
}

void Dma::write_channel_register(int n, bool is_count, uint8_t value, Nanos t) {
  sync(n, t);
  Channel& c = channels_[n];
  Controller& k = controller_of(n);
  uint16_t& base = is_count ? c.base_count : c.base_address;
  uint16_t& current = is_count ? c.count : c.address;
  // Both the base and the current register take the byte.
  base = k.flip_flop ? static_cast<uint16_t>((base & 0x00FF) | value << 8)
                     : static_cast<uint16_t>((base & 0xFF00) | value);
  current = base;
  k.flip_flop = !k.flip_flop;
}

uint8_t Dma::read_channel_register(int n, bool is_count, Nanos t) {
  sync(n, t);
  const Channel& c = channels_[n];
  Controller& k = controller_of(n);
  const uint16_t v = is_count ? c.count : c.address;
  const uint8_t byte = k.flip_flop ? static_cast<uint8_t>(v >> 8) : static_cast<uint8_t>(v);
  k.flip_flop = !k.flip_flop;
  return byte;
}

void Dma::write_control(int first, int reg, uint8_t value, Nanos t) {
  Controller& k = controllers_[first >> 2];
  const int n = first + (value & 3);
  switch (reg) {
    case kStatusCommand:
      sync_controller(first, t);
      k.command = value;
      break;
    case kRequest: channels_[n].requested = (value & 0x04) != 0; break;
    case kSingleMask:
      sync(n, t);
      set_mask(n, (value & 0x04) != 0, t);
      break;
    case kModeRegister:
      sync(n, t);
      channels_[n].mode = static_cast<uint8_t>(value & 0xFC);
      break;
    case kClearFlipFlop: k.flip_flop = false; break;
    case kTemporaryMasterClear:
      // As after a hardware reset: every channel masked, the status and flip-flop cleared.
      sync_controller(first, t);
      k = Controller{};
      for (int c = first; c < first + 4; ++c) {
        set_mask(c, true, t);
        channels_[c].terminal = channels_[c].requested = false;
      }
      break;
    case kClearMasks:
      sync_controller(first, t);
      for (int c = first; c < first + 4; ++c) set_mask(c, false, t);
      break;
    case kAllMasks:
      sync_controller(first, t);
      for (int c = 0; c < 4; ++c) set_mask(first + c, (value >> c) & 1, t);
      break;
  }
}

uint8_t Dma::read_control(int first, int reg, Nanos t) {
  if (reg == kStatusCommand) {
    // Terminal counts in bits 0-3, cleared by the read; requests in bits 4-7.
    sync_controller(first, t);
    uint8_t status = 0;
    for (int c = 0; c < 4; ++c) {
      Channel& ch = channels_[first + c];
      if (ch.terminal) status |= static_cast<uint8_t>(1 << c);
      if (ch.requested || (ch.device && !ch.masked)) status |= static_cast<uint8_t>(0x10 << c);
      ch.terminal = false;
    }
    return status;
  }
  if (reg == kTemporaryMasterClear) return controllers_[first >> 2].temporary;
  if (reg == kAllMasks) {
    // The mask register reads back on the chipsets of the period, the upper bits set.
    uint8_t masks = 0xF0;
    for (int c = 0; c < 4; ++c) masks |= static_cast<uint8_t>(channels_[first + c].masked << c);
    return masks;
  }
  return 0xFF;
}

void Dma::write_port(uint16_t port, uint8_t value, Nanos t) {
  if (port >= 0x81 && port <= 0x8F) {
    page_ports_[port & 0x0F] = value;
    for (int n = 0; n < kChannels; ++n) {
      if (kPagePort[static_cast<std::size_t>(n)] != port) continue;
      sync(n, t);
      channels_[static_cast<std::size_t>(n)].page = value;
    }
    return;
  }
  if (port < 0x08) return write_channel_register(port >> 1, port & 1, value, t);
  if (port < 0x10) return write_control(0, port - 0x08, value, t);
  const int index = (port - 0xC0) >> 1;
  if (index < 8) return write_channel_register(4 + (index >> 1), index & 1, value, t);
  write_control(4, index - 8, value, t);
}

uint8_t Dma::read_port(uint16_t port, Nanos t) {
  if (port >= 0x81 && port <= 0x8F) return page_ports_[port & 0x0F];
  if (port < 0x08) return read_channel_register(port >> 1, port & 1, t);
  if (port < 0x10) return read_control(0, port - 0x08, t);
  const int index = (port - 0xC0) >> 1;
  if (index < 8) return read_channel_register(4 + (index >> 1), index & 1, t);
  return read_control(4, index - 8, t);
}

}  // namespace vpc
