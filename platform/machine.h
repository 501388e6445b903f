// The virtual PC: one machine with its clock, devices, BIOS and DOS, on which programs run.
// Programs see it only through platform/pc.h; hosts, front ends and tests build it, run a program
// on it and look at its state afterwards.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/cpu/registers.h"
#include "platform/devices/dma.h"
#include "platform/devices/gus.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/opl.h"
#include "platform/devices/pic.h"
#include "platform/devices/pit.h"
#include "platform/devices/port_bus.h"
#include "platform/devices/sb16.h"
#include "platform/devices/speaker.h"
#include "platform/devices/vga.h"
#include "platform/dos/arena.h"
#include "platform/dos/dosfs.h"
#include "platform/pc.h"
#include "platform/run_state.h"
#include "platform/scheduler.h"
#include "platform/sound/cards.h"
#include "platform/sound/sound_mix.h"

namespace vpc {

namespace cpu {
class Processor;
}

enum class Speed { real, max };
enum class Ended { exit, stop, input, power_off };
const char* ended_name(Ended e);

struct TraceEvent {
  Nanos t = 0;
  std::string event;
  std::vector<std::pair<std::string, std::variant<int64_t, double, bool, std::string>>> fields;
};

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
  virtual void ended(Machine&) {}                 // the run is over; the machine is still there
};

// A program's entry point, given its command tail; it may carry data of its own (a test's plan).
using ProgramMain = std::function<int(std::string_view command_tail)>;
struct ProgramEntry {
  std::string name;  // the DOS file name it answers to, e.g. LOADER.EXE
  ProgramMain main = nullptr;
  uint16_t paragraphs = 0x1000;  // memory the loaded image needs
};

// Runs a DOS program that is not built in (an MZ file in the folder); returns its exit status,
// or nullopt when it could not be run.
using ForeignRunner = std::function<std::optional<int>(Machine&, const std::string& host_path,
                                                       std::string_view command_tail)>;

struct MachineConfig {
  Speed speed = Speed::max;
  std::string dir = ".";
  std::vector<ProgramEntry> programs;
  std::vector<ScriptItem> keys;
  Nanos stop_at = kNever;
  bool comspec = true;  // COMSPEC in the environment, as DOS sets it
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
  SoundCards sound;  // the sound cards in the machine
};

struct RunResult {
  Ended ended = Ended::exit;
  std::optional<int> exit_status;
};

// Thrown through a program's frames to end it (DOS exit) or to stop the whole machine.
struct ProgramExit {
  uint8_t status;
};
struct MachineHalt {
  Ended reason;
};

class Machine {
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
  Nanos now() const { return now_; }
  uint64_t frames() const { return frames_; }
  Vga& vga() { return vga_; }
  const Vga& vga() const { return vga_; }
  Pit& pit() { return pit_; }
  const Pit& pit() const { return pit_; }
  Pic& pic() { return pic_; }
  const SpeakerGate& speaker() const { return speaker_; }
  KeyboardController& keyboard_controller() { return kbc_; }
  Opl& adlib() { return adlib_; }
  // The sound cards (platform/sound/cards.cpp); nullptr for a card the machine has not.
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
  PortBus& ports() { return ports_; }
  Scheduler& scheduler() { return sched_; }
  const KeyBuffer& key_buffer() const { return keys_; }
  uint8_t* bda() { return bda_; }
  const uint8_t* bda() const { return bda_; }
  // Guest memory, linear: the vector table, the BIOS data area, DOS, conventional memory and the
  // ROM, as DOS programs on the processor and the built-in programs both see them (1 MB).
  uint8_t* memory() { return memory_.get(); }
  const uint8_t* memory() const { return memory_.get(); }
  static constexpr uint32_t kMemoryBytes = 0x100000;
  Arena& arena() { return arena_; }
  // The vector table entry as guests see it (segment << 16 | offset), and whether it still
  // leads to the machine's own handler through the ROM.
  uint32_t guest_vector(uint8_t n) const;
  void set_guest_vector(uint8_t n, uint16_t segment, uint16_t offset);
  bool vector_in_rom(uint8_t n) const;
  const pc::Vector& host_vector(uint8_t n) const { return vectors_[n]; }
  uint16_t bda_word(uint16_t offset) const { return static_cast<uint16_t>(bda_[offset] | bda_[offset + 1] << 8); }
  void set_bda_word(uint16_t offset, uint16_t v) {
    bda_[offset] = v & 0xFF;
    bda_[offset + 1] = v >> 8;
  }
  uint32_t bda_dword(uint16_t offset) const {
    return static_cast<uint32_t>(bda_word(offset) | bda_word(static_cast<uint16_t>(offset + 2)) << 16);
  }
  void set_bda_dword(uint16_t offset, uint32_t v) {
    set_bda_word(offset, static_cast<uint16_t>(v & 0xFFFF));
    set_bda_word(static_cast<uint16_t>(offset + 2), static_cast<uint16_t>(v >> 16));
  }
  bool vectors_restored() const;
  const std::string& first_program() const { return first_program_; }
  const std::string& running_program() const;
  const MachineConfig& config() const { return config_; }
  // The records of the running process (the machine's own when none runs), and the machine's own.
  RunState& run_state() { return processes_.empty() ? machine_state_ : processes_.back().state; }
  RunState& machine_state() { return machine_state_; }
  const RunState& machine_state() const { return machine_state_; }
  DosFs& fs() { return fs_; }
  std::map<std::string, std::string>& environment() { return environment_; }
  bool interrupts_enabled() const { return if_; }
  Nanos next_event() const { return sched_.next(); }
  // The lowest hardware interrupt line that the controller would pass to the processor now,
  // or -1; taking it marks it in service.
  int pending_irq() { return pic_.pending(); }
  void take_irq(int line) { pic_.acknowledge(line); }
  // Nothing for the program to do until the next event (a blocking read with an empty buffer).
  void idle() { wait_idle(); }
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
  // The guest did this much work since it last reached the machine: more than a polling loop's
  // few instructions, so that its next read is no longer "the same read again".
  void guest_worked(uint64_t instructions) {
    if (instructions > 32) ++calls_;
  }

  // A person typing a key: it goes down now and comes up a key press later (or when the next key
  // is typed), and the BIOS buffers the key, or drops it when the buffer is full.
  void type_key(Key k);
  // A front end that sees keys go down and come up sends their scan codes as they do; `meaning`
  // is what the BIOS buffers when it takes the last of them.
  void keyboard_sends(const std::vector<uint8_t>& codes, std::optional<Key> meaning);
  // INT 16h AH=05h: a key put straight into the BIOS buffer; false when it is full.
  bool store_key(Key k) { return keys_.push(k); }
  uint64_t keys_dropped() const { return keys_dropped_; }
  bool power_off_requested() const { return power_off_requested_; }
  void request_power_off() {
    power_off_requested_ = true;
    sched_.schedule(Event::stop, now_);
  }

  // ---- the services behind pc.h ----
  void step(Nanos cost) {
    ++calls_;
    if (if_ && (pic_.irr & ~pic_.imr)) deliver_interrupts();
    now_ += cost;
    if (now_ >= sched_.next()) process_events();
  }
  void advance_to(Nanos target);  // let time pass, interrupts served at their time
  void out(uint16_t port, uint8_t value);
  uint8_t in(uint16_t port);
  uint8_t poll_port(uint16_t port, uint8_t mask, uint8_t want);
  void cli() { step(0); if_ = false; }
  void sti() { step(0); if_ = true; }
  void call_vector(const pc::Vector& v);
  pc::Vector vector(uint8_t n) const;
  void set_vector(uint8_t n, pc::Vector v);
  uint32_t tick_count_polled();
  void busy_loop(long iterations);

  // keyboard
  bool key_waiting(uint16_t* word);  // INT 16h AH=01h, with the idle rules
  Key read_key();                    // INT 16h AH=00h, blocking
  uint8_t dos_read_key();            // INT 21h AH=07h
  bool dos_key_waiting();            // INT 21h AH=0Bh
  // DOS's Ctrl+C check at console input and output: a Ctrl+C first in the keyboard input is taken,
  // shown as ^C and INT 23h called (which ends the program unless it hooked it); true when it was.
  bool check_ctrl_c();
  // A console report typed into the keyboard input; as much of it as the buffer had room for.
  std::size_t push_input(std::string_view bytes);
  // Takes a report typed by push_input back out of the keyboard input, wherever it is in the
  // buffer; false when it is no longer there (it was read).
  bool take_back_input(std::string_view bytes);

  // video
  void set_mode(uint8_t mode);
  void set_cursor(int row, int column);  // 0-based, page 0
  int cursor_row() const { return bda_[pc::bda::kCursorRow]; }
  int cursor_column() const { return bda_[pc::bda::kCursorColumn]; }
  int text_rows() const { return bda_[pc::bda::kRows] + 1; }
  void put_cell(int row, int column, uint8_t ch, uint8_t attr);
  void scroll_up(int lines, uint8_t attr, int top, int left, int bottom, int right);
  void beep();
  AnsiConsole& console() { return console_; }

  // DOS
  [[noreturn]] void exit_program(uint8_t status);
  bool exec(std::string_view path, const uint8_t* tail);
  uint16_t child_status() const { return child_status_; }
  int stdin_getc();
  int read_console(uint8_t* buffer, int count);
  // Standard input (0) and output (1) of the running program: the console, the null device or an
  // open file of the folder, as the interpreter's < and > left them for it and its children.
  int standard_handle(int which) const;
  // Points standard input or output of the running program (and of the programs it starts) at
  // `target`; returns where it pointed before, to be given back.
  int redirect_standard(int which, int target);
  // Standard output and input as programs reach them through handles 1 and 0; no time passes.
  int write_stdout(const uint8_t* data, int count);
  int read_stdin(uint8_t* buffer, int count);
  void trace(TraceEvent e);
  void note_speaker();
  bool resize_memory(uint16_t paragraphs);
  bool allocate(uint16_t paragraphs, uint16_t* segment);
  void free_memory(uint16_t segment);
  pc::FindRecord* dta();
  void set_dta(pc::FindRecord* r);
  uint8_t direct_attribute = 0x07;
  bool dos_verify = false;  // DOS's verify-after-write switch (21h 2Eh/54h); nothing acts on it
  int handle_owner() const { return static_cast<int>(processes_.size()); }

  struct Process {
    const ProgramEntry* program = nullptr;
    std::string name;      // the program's DOS file name
    uint16_t psp = 0;      // its memory block (for a DOS program, its PSP)
    bool guest = false;    // a DOS program on the processor
    uint32_t guest_dta = 0;  // the guest's disk transfer area, segment << 16 | offset
    uint16_t resident = 0;   // paragraphs it keeps when it ends resident (31h, INT 27h)
    bool ends_resident = false;
    uint16_t reported_psp = 0;  // what 51h/62h answer (50h sets it)
    // The program's handles (its job file table): the machine's handle each stands for, or -1.
    std::array<int, 20> handles{0, 1, 2, 3, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    uint16_t block_paragraphs = 0;
    std::vector<std::pair<uint16_t, uint16_t>> allocations;  // segment, paragraphs
    pc::FindRecord* dta = nullptr;
    pc::FindRecord default_dta{};
    bool stdin_eof = false;
    // Its own redirection of standard input and output; unset, what its parent has.
    std::array<std::optional<int>, 2> standard{};
    std::array<pc::Vector, 3> break_vectors{};  // 22h-24h, put back at exit as DOS does
    RunState state;  // what the program keeps while it runs (platform/run_state.h)
  };
  Process* process() { return processes_.empty() ? nullptr : &processes_.back(); }
  // Handles of the running DOS program on the processor.
  int guest_handle(uint16_t handle) const;
  int guest_handle_open(int machine_handle);  // the new handle, or -4 (too many open files)
  bool guest_handle_close(uint16_t handle);
  void guest_handle_set(uint16_t handle, int machine_handle);
  bool dos_key_pending() const { return pending_scan_.has_value() || !keys_.empty(); }
  void flush_keys();
  uint16_t take_child_status() { return child_status_; }
  // The last DOS program that ran on the processor: its name, where it stopped (segment << 16 |
  // offset) and its exit status (none while it still runs, or when it was cut off).
  struct GuestRecord {
    std::string program;
    uint32_t address = 0;
    std::optional<int> status;
  };
  const std::optional<GuestRecord>& last_guest() const { return last_guest_; }
  std::deque<Process>& processes() { return processes_; }

  static constexpr uint16_t kTotalParagraphs = 0x9800;  // what DOS leaves of 640 KB
  static constexpr uint16_t kFirstBlock = 0xA000 - kTotalParagraphs - 1;  // the first arena header
  static constexpr Nanos kInputGrace = 5 * kSecond;     // see key_waiting

 private:
  int run_process(const ProgramEntry& entry, std::string_view tail);
  // A DOS program of the folder on the processor; nullopt (child_status_ set) when it cannot run.
  std::optional<int> run_guest(const std::string& name, const std::string& host_path, std::string_view tail);
  const ProgramEntry* find_program(std::string_view name) const;
  bool interrupt_deliverable() const { return if_ && pic_.pending() >= 0; }
  void deliver_interrupts();
  void process_events();
  void next_script_key();
  // Passing over polls that cannot succeed. A poll is the same read as the platform call just
  // before it, giving the same value; until something changes, reading again gains nothing.
  enum class Poll : uint8_t { port, tick_count, key_check };
  bool polled_again(Poll what, uint32_t value);
  // Lets the failing polls go by up to `change` (when what is polled can next differ) or the next
  // event, whichever comes first; never past an interrupt that is due and can be taken.
  void pass_failing_polls(Poll what, Nanos change);
  void wait_idle();  // nothing to do until something happens
  bool script_pending() const {
    return script_pos_ < config_.keys.size() || sched_.when(Event::script_key) != kNever ||
           kbc_.keys_in_flight() != 0;
  }
  void fill_console_line();
  void sync_wall(Nanos t);
  void bios_tick();
  static void bios_tick_handler(void* machine);
  static void bios_keyboard_handler(void* machine);
  void bios_keyboard();
  // The BIOS's keyboard services enable interrupts while they work, so a key the controller holds
  // reaches the buffer even when the caller had them off. Returns whether any interrupt ran.
  bool serve_interrupts_for_bios();
  static void ctrl_break_handler(void* machine);
  static void guest_vector_handler(void* vector_number);
  void attach_sound_cards();
  // The built-in program a file stands for, by the mark in its header.
  static std::optional<std::string> builtin_mark(const std::string& host_path);

  MachineConfig config_;
  Nanos now_ = 0;
  Scheduler sched_;
  uint64_t frames_ = 0;
  uint64_t calls_ = 0;
  struct LastPoll {
    uint64_t call = ~0ull;
    Poll what = Poll::port;
    uint32_t value = 0;
  } last_poll_;
  bool if_ = true;
  bool power_off_requested_ = false;
  uint64_t keys_dropped_ = 0;
  bool live_wait_ = false;
  WallPacer pacer_;

  PortBus ports_;
  Pic pic_;
  Pit pit_;
  SpeakerGate speaker_{pit_};
  KeyboardController kbc_{pic_.line(KeyboardController::kIrq)};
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
  KeyBuffer keys_;
  std::size_t script_pos_ = 0;
  Nanos script_done_at_ = 0;  // when the last item of the script was done
  bool script_blocked_ = false;
  std::optional<uint8_t> pending_scan_;  // the second half of an extended key, for AH=07h
  struct FreeMemory {
    void* block = nullptr;  // what was allocated; the memory is aligned within it
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, FreeMemory> memory_;
  uint8_t* bda_ = nullptr;
  Arena arena_;
  std::unique_ptr<cpu::Processor> processor_;
  bool guest_active_ = false;
  std::optional<GuestRecord> last_guest_;
  std::map<int, int> handle_refs_;  // the guests' handles on each open file
  std::array<uint32_t, 256> power_on_guest_vectors_{};
  std::array<pc::Vector, 256> vectors_{};
  std::array<pc::Vector, 256> power_on_vectors_{};
  std::array<bool, 256> vector_set_{};
  std::map<std::string, std::string> environment_;
  AnsiConsole console_;
  DosFs fs_;
  std::string console_line_;  // what DOS holds of the last line typed
  std::deque<Process> processes_;
  std::string first_program_;
  uint16_t child_status_ = 0;
  bool speaker_reported_on_ = false;
  uint32_t speaker_reported_divisor_ = 0;
  Machine* previous_current_ = nullptr;
  RunState machine_state_;  // last, so it goes first: it may refer to the machine

  friend class MachineScope;
};

// The machine the calling program runs on.
Machine& current_machine();
bool has_current_machine();

// The built-in fonts in PC character order.
const uint8_t* rom_font_8x8();   // 256 x 8
const uint8_t* rom_font_8x14();  // 256 x 14
const uint8_t* rom_font_8x16();  // 256 x 16

}  // namespace vpc
