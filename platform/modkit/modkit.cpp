// The MOD player kit on the virtual PC. While a module plays the kit owns timer channel 0 and
// INT 08h: the timer runs at the mixing rate, every interrupt mixes what is due by then, and the
// interrupts are passed on to the BIOS handler at its own 18.2 Hz pace. The music itself is mixed
// by libxmp at the host's rate and handed to the machine's audio output with its virtual time.
#include <xmp.h>

#include <algorithm>
#include <vector>

#include "platform/machine.h"
#include "platform/modkit.h"
#include "platform/modkit/kit_state.h"
#include "platform/modkit/mod_header.h"

namespace modkit {

namespace {

constexpr int kHostRate = 44100;
constexpr int64_t kBatchFrames = 512;      // about 12 ms: what one hand-over to the output carries
constexpr uint16_t kBufferParagraphs = 256;  // the mixing buffer the kit keeps beside the module
constexpr uint32_t kBiosDivisor = 65536;

struct Kit {
  KitState state;
  vpc::Machine* machine = nullptr;  // the machine the module plays on
  vpc::AudioSink* sink = nullptr;
  xmp_context xmp = nullptr;
  bool loop = true;
  bool ended = false;
  pc::Vector old_timer, old_break;
  uint16_t segment = 0;
  uint32_t tick_accumulator = 0;
  vpc::Nanos start = 0;
  int64_t frames_mixed = 0;
  int xmp_loops = 0;
  std::vector<int16_t> pending;  // the rest of the last frame libxmp rendered
  std::size_t pending_at = 0;
  std::vector<int16_t> batch;

  ~Kit() {
    // A machine stopped by its host while the music played never called modstop.
    if (xmp) {
      if (state.sound) xmp_end_player(xmp);
      xmp_release_module(xmp);
      xmp_free_context(xmp);
    }
  }
};

// The kit's player belongs to the machine: music a program left playing goes on until it is
// stopped or the machine goes.
Kit& current_kit() { return vpc::current_machine_state().get<Kit>(); }

void trace(std::string event, std::vector<std::pair<std::string, std::variant<int64_t, double, bool, std::string>>> fields = {}) {
  vpc::Machine& m = vpc::current_machine();
  m.trace({m.now(), std::move(event), std::move(fields)});
}

void apply_volumes(Kit& kit) {
  if (!kit.xmp || !kit.state.sound) return;
  for (int c = 0; c < 4; ++c) xmp_channel_vol(kit.xmp, c, (kit.state.volumes[static_cast<std::size_t>(c)] * 100 + 127) / 255);
}

void release_player(Kit& kit) {
  if (kit.xmp) {
    if (kit.state.sound) xmp_end_player(kit.xmp);
    xmp_release_module(kit.xmp);
    xmp_free_context(kit.xmp);
  }
  kit.xmp = nullptr;
  kit.sink = nullptr;
  kit.machine = nullptr;
  kit.state.playing = false;
  kit.state.sound = false;
  kit.pending.clear();
  kit.pending_at = 0;
}

// Fills `frames` stereo frames of the batch from libxmp.
void render(Kit& kit, int64_t frames) {
  kit.batch.resize(static_cast<std::size_t>(frames) * 2);
  std::size_t at = 0;
  while (at < kit.batch.size()) {
    if (kit.pending_at >= kit.pending.size()) {
      xmp_frame_info info;
      if (kit.ended || xmp_play_frame(kit.xmp) != 0) {
        kit.ended = true;
        std::fill(kit.batch.begin() + static_cast<std::ptrdiff_t>(at), kit.batch.end(), int16_t{0});
        return;
      }
      xmp_get_frame_info(kit.xmp, &info);
      if (info.loop_count != kit.xmp_loops) {
        // The order list is done; the restart position was set to the first one at load.
        kit.xmp_loops = info.loop_count;
        ++kit.state.loops;
        if (!kit.loop) {
          kit.ended = true;
          continue;
        }
        apply_volumes(kit);
      }
      const auto* samples = static_cast<const int16_t*>(info.buffer);
      kit.pending.assign(samples, samples + info.buffer_size / 2);
      kit.pending_at = 0;
      continue;
    }
    const std::size_t n = std::min(kit.batch.size() - at, kit.pending.size() - kit.pending_at);
    std::copy_n(kit.pending.begin() + static_cast<std::ptrdiff_t>(kit.pending_at), n, kit.batch.begin() + static_cast<std::ptrdiff_t>(at));
    at += n;
    kit.pending_at += n;
  }
}

// Mixes what is due up to now and hands it to the output, a batch at a time unless `flush`.
void mix_until_now(Kit& kit, bool flush) {
  if (!kit.state.sound) return;
  const vpc::Nanos now = kit.machine->now();
  const int64_t due = static_cast<int64_t>(static_cast<__int128>(now - kit.start) * kHostRate / vpc::kSecond);
  const int64_t frames = due - kit.frames_mixed;
  if (frames <= 0 || (frames < kBatchFrames && !flush)) return;
  render(kit, frames);
  const vpc::Nanos t = kit.start + static_cast<vpc::Nanos>(static_cast<__int128>(kit.frames_mixed) * vpc::kSecond / kHostRate);
  kit.sink->music(t, kit.batch.data(), static_cast<std::size_t>(frames), kHostRate);
  kit.frames_mixed = due;
}

void timer_handler(void* context) {
  Kit& kit = *static_cast<Kit*>(context);
  ++kit.state.interrupts;
  mix_until_now(kit, false);
  kit.tick_accumulator += kit.state.timer_divisor;
  if (kit.tick_accumulator >= kBiosDivisor) {
    // The BIOS tick is due: its handler counts it and sends the end of interrupt.
    kit.tick_accumulator -= kBiosDivisor;
    ++kit.state.chained;
    pc::call_vector(kit.old_timer);
  } else {
    pc::outb(0x20, 0x20);
  }
}

// A break request while the music plays: the timer goes back before DOS ends the program.
void break_handler(void* context) {
  Kit& kit = *static_cast<Kit*>(context);
  const pc::Vector previous = kit.old_break;
  modstop();
  pc::call_vector(previous);
}

void program_channel0(uint32_t divisor) {
  pc::outb(0x43, 0x36);  // channel 0, low then high byte, square wave
  pc::outb(0x40, static_cast<uint8_t>(divisor & 0xFF));
  pc::outb(0x40, static_cast<uint8_t>((divisor >> 8) & 0xFF));
}

// The clock kept its pace while the kit played, so the time of day is set from the tick count;
// rounding up to the hundredth gives back the same tick.
void set_time_of_day() {
  pc::cli();
  const uint64_t ticks = static_cast<uint64_t>(pc::bios_data_word(pc::bda::kTickCount)) |
                         static_cast<uint64_t>(pc::bios_data_word(pc::bda::kTickCountHigh)) << 16;
  pc::sti();
  uint64_t hundredths = (ticks * 6553600ull + 1193181ull) / 1193182ull;
  hundredths = std::min<uint64_t>(hundredths, 8639999);
  pc::dos_set_time(static_cast<uint8_t>(hundredths / 360000), static_cast<uint8_t>(hundredths / 6000 % 60),
                   static_cast<uint8_t>(hundredths / 100 % 60), static_cast<uint8_t>(hundredths % 100));
}

int read_fully(int handle, uint8_t* buffer, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const int want = static_cast<int>(std::min<std::size_t>(count - got, 0x8000));
    const int n = pc::dos_read(handle, buffer + got, want);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<int>(got);
}

// Loads the module; 0 with kit.xmp ready, or the status of the failure.
uint16_t load_module(Kit& kit, const char* name) {
  const int handle = pc::dos_open(name, 0);
  if (handle < 0) return 1;
  std::vector<uint8_t> data(kModHeaderBytes);
  if (read_fully(handle, data.data(), kModHeaderBytes) != static_cast<int>(kModHeaderBytes)) {
    pc::dos_close(handle);
    return 1;
  }
  const auto layout = read_mod_header(data.data());
  if (!layout) {
    pc::dos_close(handle);
    return 1;
  }
  const std::size_t paragraphs = (layout->total_bytes + 15) / 16 + kBufferParagraphs;
  if (paragraphs > 0xFFFF || !pc::dos_allocate(static_cast<uint16_t>(paragraphs), &kit.segment)) {
    pc::dos_close(handle);
    return 4;
  }
  data.resize(layout->total_bytes);
  const std::size_t rest = layout->total_bytes - kModHeaderBytes;
  const int got = read_fully(handle, data.data() + kModHeaderBytes, rest);
  pc::dos_close(handle);
  if (got != static_cast<int>(rest)) {
    pc::dos_free(kit.segment);
    return 1;
  }
  // The music goes round to its first position, whatever restart the file names.
  data[kModRestartOffset] = 0;
  kit.xmp = xmp_create_context();
  xmp_module_info info;
  if (!kit.xmp || xmp_load_module_from_memory(kit.xmp, data.data(), static_cast<long>(data.size())) != 0) {
    if (kit.xmp) xmp_free_context(kit.xmp);
    kit.xmp = nullptr;
    pc::dos_free(kit.segment);
    return 1;
  }
  xmp_get_module_info(kit.xmp, &info);
  if (!info.mod || info.mod->chn != 4) {
    release_player(kit);
    pc::dos_free(kit.segment);
    return 1;
  }
  return 0;
}

void finish_setup(Kit& kit, uint16_t* status, uint16_t value) {
  kit.state.last_status = value;
  if (status) *status = value;
  trace("modsetup", {{"status", int64_t{value}}});
}

}  // namespace

KitState kit_state(const vpc::Machine& machine) {
  const Kit* kit = machine.machine_state().find<Kit>();
  return kit ? kit->state : KitState{};
}

void modinit() {
  Kit& kit = current_kit();
  for (std::size_t i = 0; i < 3; ++i)
    kit.state.printer_ports[i] = pc::bios_data_word(static_cast<uint16_t>(pc::bda::kPrinterPorts + 2 * i));
  kit.state.initialised = true;
}

void modvolume(int channel1, int channel2, int channel3, int channel4) {
  const std::array<int, 4> given{channel1, channel2, channel3, channel4};
  Kit& kit = current_kit();
  // What was due is mixed at the old volumes, so the change lands at its own time.
  if (kit.state.playing) mix_until_now(kit, true);
  for (std::size_t c = 0; c < 4; ++c) kit.state.volumes[c] = static_cast<uint8_t>(given[c] & 0xFF);
  apply_volumes(kit);
  trace("modvolume", {{"channel1", int64_t{kit.state.volumes[0]}},
                      {"channel2", int64_t{kit.state.volumes[1]}},
                      {"channel3", int64_t{kit.state.volumes[2]}},
                      {"channel4", int64_t{kit.state.volumes[3]}}});
}

void modsetup(const char* name, int mode, int /*option*/, int mixing_rate, int /*device*/, uint16_t* status) {
  Kit& kit = current_kit();
  if (kit.state.playing) return finish_setup(kit, status, 2);
  if (!name) return finish_setup(kit, status, 1);
  if (const uint16_t failed = load_module(kit, name)) return finish_setup(kit, status, failed);

  vpc::Machine& machine = vpc::current_machine();
  kit.machine = &machine;
  // The kit's one output device is the host's audio output; whatever device is asked for, the
  // music goes there when the machine has one, and plays silently when not.
  kit.sink = machine.sound_sink();
  kit.state.sound = kit.sink && xmp_start_player(kit.xmp, kHostRate, 0) == 0;
  kit.loop = mode == 4;
  kit.ended = false;
  kit.xmp_loops = 0;
  kit.state.loops = 0;
  kit.state.interrupts = 0;
  kit.state.chained = 0;
  kit.pending.clear();
  kit.pending_at = 0;
  kit.frames_mixed = 0;
  kit.tick_accumulator = 0;
  apply_volumes(kit);
  const int rate = std::clamp(mixing_rate, 4000, 48000);
  kit.state.timer_divisor = static_cast<uint16_t>(vpc::kPitHz / rate);
  kit.state.playing = true;

  kit.old_timer = pc::dos_get_vector(0x08);
  kit.old_break = pc::dos_get_vector(0x23);
  pc::cli();
  kit.start = machine.now();
  pc::dos_set_vector(0x08, &timer_handler, &kit);
  program_channel0(kit.state.timer_divisor);
  pc::sti();
  pc::dos_set_vector(0x23, &break_handler, &kit);
  finish_setup(kit, status, 0);
}

void modstop() {
  Kit& kit = current_kit();
  if (!kit.state.playing) return;
  mix_until_now(kit, true);
  pc::cli();
  program_channel0(kBiosDivisor);
  pc::dos_set_vector(0x08, kit.old_timer);
  pc::sti();
  pc::dos_set_vector(0x23, kit.old_break);
  set_time_of_day();
  release_player(kit);
  pc::dos_free(kit.segment);
  trace("modstop");
}

}  // namespace modkit
