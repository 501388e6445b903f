// The virtual PC: one machine with its clock, devices, BIOS and DOS, on which programs run.
// Programs see it only through platform/pc.h; hosts, front ends and tests build it, run a program
// on it and look at its state afterwards.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/bios/keyboard_bios.h"
#include "platform/bios/video.h"
#include "platform/board.h"
#include "platform/clock.h"
#include "platform/codepage_text.h"
#include "platform/console/console.h"
#include "platform/console/line_editor.h"
#include "platform/cpu/registers.h"
#include "platform/devices/dma.h"
#include "platform/devices/extended_memory.h"
#include "platform/devices/gus.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/opl.h"
#include "platform/devices/pic.h"
#include "platform/devices/pic_pair.h"
#include "platform/devices/pit.h"
#include "platform/devices/port_bus.h"
#include "platform/devices/sb16.h"
#include "platform/devices/speaker.h"
#include "platform/devices/vga.h"
#include "platform/key_script.h"
#include "platform/pc.h"
#include "platform/program.h"
#include "platform/rom_fonts.h"
#include "platform/run_state.h"
#include "platform/scheduler.h"
#include "platform/sound/cards.h"
#include "platform/sound/sound_mix.h"
#include "platform/timeline.h"
#include "platform/trace_merge.h"
#include "platform/vector_table.h"

namespace vpc {

namespace cpu {
class Processor;
}
namespace dos {
class Dos;
}
class MachineDosHost;

class Machine;

// What a front end gives the machine. All calls come from inside the machine's own flow.
class Frontend {
 public:
  virtual ~Frontend() = default;
  virtual void retrace(Machine&) {}  // a vertical retrace has begun: a frame is complete
  virtual void pump(Machine&) {}     // host events: may type keys or ask for power off
  virtual bool live_input() const { return false; }
  // Who hears the machine's mixed sound (an audio device), if anyone.
  virtual SoundListener* sound_listener() { return nullptr; }
  // A front end that mixes the sound itself takes the sources' events instead.
  virtual AudioSink* audio() { return nullptr; }
  virtual void ended(Machine&) {}  // the run is over; the machine is still there
};

// Runs a DOS program that is not built in (an MZ file in the folder); returns its exit status,
// or nullopt when it could not be run.
using ForeignRunner =
    std::function<std::optional<int>(Machine&, const std::string& host_path, std::string_view command_tail)>;

struct MachineConfig {
  Speed speed = Speed::max;
  std::string dir = ".";
  std::vector<ProgramEntry> programs;
  std::vector<ScriptItem> keys;
  Nanos stop_at = kNever;
  bool comspec = true;                 // COMSPEC in the environment, as DOS sets it
  uint64_t disk_bytes = 256ull << 20;  // free on the disk the folder stands for
  Frontend* frontend = nullptr;
  std::function<void(const TraceEvent&)> trace;
  AudioSink* audio = nullptr;  // takes the sound sources' events as they happen
  // Hear the one mix of the speaker, the AdLib and the module kit's music, block by block.
  std::vector<SoundListener*> listeners;
  ForeignRunner foreign;
  WallClock* wall_clock = &host_wall_clock();  // what real speed holds the machine to
  // Rows of 80 character/attribute pairs, as in text memory, about to leave the top of the
  // screen as the whole screen scrolls up (a whole-screen clear is not a scroll).
  std::function<void(const uint8_t* cells, int rows)> scrolled_off;
  uint32_t cycles_per_ms = 25'000;  // guest instructions per millisecond of virtual time
  uint32_t memory_kb = 16 * 1024;   // all of the machine's memory, the first megabyte included
  SoundCards sound;                 // the sound cards in the machine
  // The processor core for DOS programs: "unicorn", "x86emu", or "" for the fastest that runs here.
  std::string cpu;
};

struct RunResult {
  Ended ended = Ended::exit;
  std::optional<int> exit_status;
};

class Machine final : public Board {
 public:
  explicit Machine(MachineConfig config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs a program from the table as the first program after power-on.
  RunResult run(std::string_view program, std::string_view command_tail = "");
  // Shows a command line at the DOS prompt, as the screen stands when a program is started from
  // it; call before run.
  void show_prompt(std::string_view command_line);

  // ---- state for hosts, front ends, dumps and tests ----
  Nanos now() const override { return timeline_.now(); }
  uint64_t frames() const { return frames_; }
  Vga& vga() override { return vga_; }
  const Vga& vga() const override { return vga_; }
  SpeakerGate& speaker_gate() override { return speaker_; }
  KeyboardBios& keyboard() override { return keyboard_; }
  const KeyboardBios& keyboard() const override { return keyboard_; }
  Pit& pit() override { return pit_; }
  const Pit& pit() const { return pit_; }
  PicPair& pics() { return pics_; }
  const SpeakerGate& speaker() const { return speaker_; }
  // The sound cards (platform/sound/cards.cpp); nullptr for a card the machine has not.
  ExtendedMemory& extended_memory() override { return extended_memory_; }
  Dma& dma() { return dma_; }
  const Dma& dma() const { return dma_; }
  Sb16* sb16() { return sb16_.get(); }
  const Sb16* sb16() const { return sb16_.get(); }
  Gus* gus() { return gus_.get(); }
  const Gus* gus() const { return gus_.get(); }
  const Opl* fm() const { return config_.sound.fm == SoundCards::Fm::none ? nullptr : &adlib_; }
  // Where the sound sources (the speaker, the module kit) hand what they play; nullptr when
  // nobody hears the machine.
  AudioSink* sound_sink() { return config_.audio || !config_.listeners.empty() ? &sound_input_ : nullptr; }
  SoundMix& sound_mix() { return sound_; }
  const KeyBuffer& key_buffer() const { return keyboard_.buffer(); }
  // Guest memory, linear: the vector table, the BIOS data area, DOS, conventional memory and the
  // ROM, as DOS programs on the processor and the built-in programs both see them (1 MB).
  uint8_t* memory() override { return memory_.get(); }
  const uint8_t* memory() const override { return memory_.get(); }
  static constexpr uint32_t kMemoryBytes = 0x100000;
  // The interrupt vectors, as guests and as the built-in programs see them.
  VectorTable& vectors() { return vectors_; }
  const VectorTable& vectors() const { return vectors_; }
  const pc::Vector& host_vector(uint8_t n) const override { return vectors_.host(n); }
  pc::Vector vector(uint8_t n) const override { return vectors_.vector(n); }
  // Virtual time, its events, the interrupt flag, the port bus as programs reach it, power off.
  Timeline& timeline() { return timeline_; }
  const Timeline& timeline() const { return timeline_; }
  const MachineConfig& config() const { return config_; }
  // The records the platform keeps when no process runs.
  RunState& machine_state() { return machine_state_; }
  const RunState& machine_state() const { return machine_state_; }
  // DOS: its processes, memory, files and INT 21h (platform/dos/dos.h).
  vpc::dos::Dos& dos() { return *dos_; }
  const vpc::dos::Dos& dos() const { return *dos_; }
  // The BIOS tick itself, without INT 1Ch and the end of interrupt (which the ROM routine does
  // as guest code).
  void count_tick();
  // The processor, made when the first DOS program that is not built in runs.
  cpu::Processor& processor();
  bool has_processor() const { return processor_ != nullptr; }
  // True while guest code owns the processor: hardware interrupts then go through the guest's
  // vector table between instructions instead of to the built-in handlers.
  bool guest_active() const { return guest_active_; }
  void set_guest_active(bool on) { guest_active_ = on; }
  // Guest instructions per millisecond of virtual time.
  uint32_t cycles_per_ms = 25'000;

  // ---- the services behind pc.h ----
  void step(Nanos cost) override { timeline_.step(cost); }
  void advance_to(Nanos target) override { timeline_.advance_to(target); }
  void out(uint16_t port, uint8_t value) { timeline_.out(port, value); }
  uint8_t in(uint16_t port) { return timeline_.in(port); }
  void call_vector(const pc::Vector& v) override;
  // Nothing for the program to do until the next event (a blocking read with an empty buffer).
  void wait_idle() override;
  uint32_t tick_count_polled() override;
  AnsiConsole& console() override { return console_; }

  void trace(TraceEvent e) override;
  void report_unknown_service(uint8_t vector, uint8_t function) override;

 private:
  void deliver_interrupts();
  bool serve_interrupts() override;
  void key_checked(bool found) override;
  bool someone_at_keyboard() const override { return config_.frontend && config_.frontend->live_input(); }
  bool runs_to_stop_time() const override { return config_.stop_at != kNever; }
  void scrolled_off(const uint8_t* cells, int rows) override {
    if (config_.scrolled_off) config_.scrolled_off(cells, rows);
  }
  // Puts the configured sound cards on the bus (platform/sound/cards.cpp).
  friend void attach_sound_cards(Machine& m);

  MachineConfig config_;
  TraceMerge trace_merge_{[this](const TraceEvent& e) { config_.trace(e); }};
  // The timeline refers to the bus and the interrupt controller below, made after it.
  Timeline timeline_{pics_, ports_, config_.speed, *config_.wall_clock, [this] { deliver_interrupts(); }};
  Scheduler& sched_ = timeline_.scheduler();
  uint64_t frames_ = 0;

  PortBus ports_;
  PicPair pics_;
  Pit pit_;
  SpeakerGate speaker_{pit_};
  KeyboardController kbc_{pics_.line(KeyboardController::kIrq)};
  ExtendedMemory extended_memory_{config_.memory_kb > 1024 ? (config_.memory_kb - 1024) * 1024 : 0};
  Vga vga_;
  // Nobody hears a chip made without a sample rate; its timers and status still work.
  Opl adlib_{config_.listeners.empty() ? 0 : kSoundRate,
             config_.sound.fm == SoundCards::Fm::opl2 ? Opl::Kind::opl2 : Opl::Kind::opl3};
  Dma dma_;
  std::unique_ptr<Sb16> sb16_;
  std::unique_ptr<Gus> gus_;
  SoundMix sound_{config_.listeners};
  // Hands the sources' events to the front end's own mixer and to the machine's mix.
  class SoundInput : public AudioSink {
   public:
    explicit SoundInput(Machine& m) : m_(m) {}
    void speaker(Nanos t, bool on, uint32_t divisor) override;
    void music(Nanos t, const int16_t* stereo, std::size_t frames, int rate) override;

   private:
    Machine& m_;
  } sound_input_{*this};
  KeyboardBios keyboard_{*this, kbc_, pics_.master(), sched_, config_.keys};
  struct FreeMemory {
    void* block = nullptr;  // what was allocated; the memory is aligned within it
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, FreeMemory> memory_;
  std::unique_ptr<cpu::Processor> processor_;
  bool guest_active_ = false;
  VectorTable vectors_;
  AnsiConsole console_;
  LineEditor line_editor_{*this};
  std::set<uint16_t> unknown_services_;  // vector << 8 | function, each traced once
  std::unique_ptr<MachineDosHost> dos_host_;
  std::unique_ptr<vpc::dos::Dos> dos_;
  struct SpeakerReported {
    bool on = false;
    uint32_t divisor = 0;
  } speaker_reported_;
  Machine* previous_current_ = nullptr;
  RunState machine_state_;  // last, so it goes first: it may refer to the machine

  friend class MachineScope;
  friend class MachineDosHost;
};

// The ROM's handler for a hardware interrupt vector nobody hooked: ends the line at the
// controllers (both for the slave's) and notes it in the BIOS data area as an AT BIOS does.
void unhandled_interrupt(Machine& m, uint8_t vector);

// The machine the calling program runs on.
Machine& current_machine();
bool has_current_machine();

}  // namespace vpc
