// The Sound Blaster 16 at 220h: the DSP (reset at 226h, read data at 22Ah, commands at 22Ch,
// status and the 8-bit interrupt's acknowledge at 22Eh, the 16-bit one's at 22Fh) and its mixer
// (224h/225h). The DSP plays 8- and 16-bit samples that it takes from a DMA channel at its
// sample rate, and raises its interrupt when a block is done, at the virtual time the last
// sample of the block was taken. Its FM chip is a device of its own on the ports between.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/clock.h"
#include "platform/devices/dma.h"
#include "platform/devices/port_bus.h"
#include "platform/devices/sb16_mixer.h"
#include "platform/scheduler.h"
#include "platform/sound/sample_stream.h"

namespace vpc {

struct TraceEvent;
using StateFields = std::vector<std::pair<std::string, std::variant<int64_t, double, bool, std::string>>>;

class Sb16 : public PortDevice, public DmaDevice, public SampleStream {
 public:
  static constexpr uint16_t kBase = 0x220;
  static constexpr uint8_t kVersionMajor = 4, kVersionMinor = 5;

  // What the card is wired to: the DMA controllers, the machine's clock of events, and the
  // interrupt controller's request input.
  struct Wiring {
    Dma* dma = nullptr;
    Scheduler* scheduler = nullptr;
    std::function<void(int irq)> raise_irq;
    std::function<void(const TraceEvent&)> trace;
    // The mixer's FM level for each side changed at time t.
    std::function<void(Nanos t, double left, double right)> fm_volume;
  };

  explicit Sb16(Wiring wiring);
  void attach(PortBus& bus);

  uint8_t read_port(uint16_t port, Nanos t) override;
  void write_port(uint16_t port, uint8_t value, Nanos t) override;
  void catch_up(Nanos t) override;
  void make_until(Nanos t) override { catch_up(t); }

  const Sb16Mixer& mixer() const { return mixer_; }
  bool playing() const { return xfer_.active; }
  // The card as the dump shows it.
  StateFields state() const;

 private:
  struct Transfer {
    bool active = false;
    bool bits16 = false, stereo = false, is_signed = false, auto_init = false;
    bool silence = false;  // 80h: a block of silence, with no DMA
    bool paused = false, exit_after_block = false;
    bool legacy = false;  // an 8-bit command of the older DSPs: its block size is 48h's
    uint8_t command = 0;
    int channel = -1;         // the DMA channel
    int units_per_frame = 1;  // DMA units (bytes or words) in one sample frame
    uint32_t rate = 22050;    // sample frames a second
    uint32_t block_frames = 1;
    Nanos anchor = 0;        // frame counts run from here
    uint64_t frames = 0;     // taken since the anchor
    uint64_t block_end = 0;  // the frame count at which the current block ends
    uint64_t blocks = 0;     // blocks ended in this transfer
    bool quiet = false;      // a repeat of the one before: not traced
  };
  static constexpr Nanos kRepeatGap = 10 * kMillisecond;

  void reset_dsp(Nanos t);
  void command(uint8_t value, Nanos t);
  void run_command(Nanos t);
  void start(uint8_t command, bool bits16, bool stereo, bool is_signed, bool auto_init, uint32_t units,
             Nanos t);
  void stop(Nanos t);
  void schedule_block_end();
  void block_ended(Nanos t);
  void reanchor(Nanos t);
  void take_frame(Nanos t);
  void set_pause(bool bits16, bool paused, Nanos t);
  void raise(int which);  // bit 0 the 8-bit interrupt, bit 1 the 16-bit one
  void answer(uint8_t byte) { output_.push_back(byte); }
  uint32_t legacy_frame_rate() const;
  std::string signature() const;
  void trace_start(Nanos t);
  void trace_repeats(Nanos t);
  Nanos frame_time(uint64_t frame) const;

  Wiring wiring_;
  Sb16Mixer mixer_;
  Transfer xfer_;
  std::deque<uint8_t> output_;
  uint8_t last_read_ = 0xAA;
  bool in_reset_ = false;
  bool high_speed_ = false;  // an auto-initialised high-speed transfer takes no commands
  bool speaker_ = false;
  uint8_t pending_ = 0;  // interrupts raised and not acknowledged
  uint8_t test_register_ = 0;
  uint32_t rate_ = 22050;  // bytes (older commands) or frames (the SB16's) a second
  uint16_t block_size_ = 0x7FF;
  uint8_t command_ = 0;
  int args_needed_ = 0;
  std::vector<uint8_t> args_;
  int32_t held_left_ = 0, held_right_ = 0;
  std::string last_signature_;
  Nanos last_end_ = kNever;
  uint64_t repeats_ = 0;
};

}  // namespace vpc
