#include "platform/machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/bios/bda.h"
#include "platform/cpu/processor.h"
#include "platform/cpu/rom.h"
#include "platform/cpu/services.h"
#include "platform/dos/dos.h"
#include "platform/machine_dos_host.h"

namespace vpc {

namespace {
thread_local Machine* g_current = nullptr;
}  // namespace

// Makes a machine the one the calling thread's programs run on, for the length of a run.
class MachineScope {
 public:
  explicit MachineScope(Machine& m) : previous_(g_current) { g_current = &m; }
  ~MachineScope() { g_current = previous_; }

 private:
  Machine* previous_;
};

Machine& current_machine() { return *g_current; }
Board& current_board() { return *g_current; }
Timeline& current_timeline() { return g_current->timeline(); }
bool has_current_machine() { return g_current != nullptr; }
RunState& current_run_state() {
  // The records of the running process, the machine's own when none runs.
  auto* p = g_current->dos().process();
  return p ? p->state : g_current->machine_state();
}
RunState& current_machine_state() { return g_current->machine_state(); }

const char* ended_name(Ended e) {
  switch (e) {
    case Ended::exit: return "exit";
    case Ended::stop: return "stop";
    case Ended::input: return "input";
    case Ended::power_off: return "power_off";
  }
  return "exit";
}

namespace {
// The block and the guest's memory in it, page aligned, so that the processor library can use it
// as guest memory as it is. Zeroed by calloc: a block this large comes fresh from the system,
// already zero, so only the pages the machine uses are ever made.
std::pair<void*, uint8_t*> allocate_guest_memory() {
  constexpr uintptr_t kPage = 4096;
  void* block = std::calloc(Machine::kMemoryBytes + kPage, 1);
  if (!block) throw std::bad_alloc();
  auto* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + kPage - 1) & ~(kPage - 1));
  cpu::build_rom(p);
  for (int n = 0; n < 256; ++n) {
    const uint16_t off = cpu::power_on_offset(static_cast<uint8_t>(n));
    p[n * 4] = off & 0xFF;
    p[n * 4 + 1] = off >> 8;
    p[n * 4 + 2] = cpu::kRomSegment & 0xFF;
    p[n * 4 + 3] = cpu::kRomSegment >> 8;
  }
  return {block, p};
}

// A vector that leads to a DOS program's handler, called by a built-in program: guest code, on
// the processor.
void guest_vector_handler(void* handle) {
  Machine& m = current_machine();
  if (m.has_processor())
    m.processor().call_handler(VectorTable::handle_vector(handle), VectorTable::handle_address(handle));
}

// The BIOS's timer interrupt: the tick, then the user's hook INT 1Ch, then the end of interrupt.
void bios_tick_handler(void* machine) {
  auto& m = *static_cast<Machine*>(machine);
  m.count_tick();
  m.call_vector(m.vector(0x1C));
  m.pics().master().end_of_interrupt();
}

void bios_keyboard_handler(void* machine) { static_cast<Machine*>(machine)->keyboard().interrupt(); }

void ctrl_break_handler(void* machine) { static_cast<Machine*>(machine)->dos().exit_program(0); }

// The ROM's own handler of vector n, run for a line that no one hooked.
void rom_interrupt(Machine& m, uint8_t n) {
  cpu::Registers r{};
  if (const cpu::Service s = cpu::rom_service(n)) s(m, r);
  if (n != 0x71) return;
  // The ROM's IRQ 9 goes on to INT 0Ah, where programs of the PC took the bus's IRQ 2.
  VectorTable& vectors = m.vectors();
  if (!vectors.in_rom(0x0A) && m.has_processor()) {
    m.processor().call_handler(0x0A, vectors.guest(0x0A));
  } else if (const pc::Vector v = vectors.host(0x0A); v.handler) {
    v.handler(v.context);
  } else {
    rom_interrupt(m, 0x0A);
  }
}

// Traces the speaker's tone as it is heard: on, off, or on at another pitch.
void report_speaker(Machine& m, bool& reported_on, uint32_t& reported_divisor) {
  const bool on = m.speaker().on();
  const uint32_t divisor = m.speaker().divisor();
  if (on == reported_on && (!on || divisor == reported_divisor)) return;
  reported_on = on;
  reported_divisor = divisor;
  if (AudioSink* sink = m.sound_sink()) sink->speaker(m.now(), on, divisor);
  TraceEvent e{m.now(), "speaker", {{"on", on}}};
  if (on) {
    e.fields.emplace_back("hz", static_cast<double>(kPitHz) / divisor);
    e.fields.emplace_back("divisor", int64_t{divisor});
  }
  m.trace(std::move(e));
}
}  // namespace

void Machine::FreeMemory::operator()(uint8_t*) const { std::free(block); }

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      memory_([] {
        const auto [block, memory] = allocate_guest_memory();
        return std::unique_ptr<uint8_t, FreeMemory>(memory, FreeMemory{block});
      }()),
      vectors_(
          memory_.get(), *this, [this] { return dos_->running_program(); }, &guest_vector_handler),
      console_(*this),
      dos_host_(std::make_unique<MachineDosHost>(*this)),
      dos_(std::make_unique<vpc::dos::Dos>(*dos_host_, config_.dir, config_.comspec, config_.programs,
                                           config_.disk_bytes)) {
  cycles_per_ms = config_.cycles_per_ms ? config_.cycles_per_ms : 25'000;
  // BIOS data area as the POST leaves it on a VGA machine with one printer port.
  set_bda_word(pc::bda::kPrinterPorts, 0x378);
  // Equipment: colour 80x25, two floppies, a coprocessor (processor() sets what its core has).
  set_bda_word(pc::bda::kEquipment, 0x0063);
  set_bda_word(pc::bda::kMemoryKb, 640);
  set_bda_word(pc::bda::kCrtcBase, 0x3D4);
  bda()[pc::bda::kRows] = 24;
  bda()[pc::bda::kCharHeight] = 16;
  pics_.attach(ports_);
  pit_.attach(ports_, sched_, pics_.line(0));
  speaker_.attach(ports_);
  kbc_.attach(ports_, sched_);
  extended_memory_.attach(ports_);
  kbc_.connect_a20(&extended_memory_);
  vga_.attach(ports_);
  attach_sound_cards(*this);
  const auto note_speaker = [this] {
    report_speaker(*this, speaker_reported_.on, speaker_reported_.divisor);
  };
  pit_.channel2_written = note_speaker;
  speaker_.changed = note_speaker;
  pics_.ended = [this](int irq) {
    if (irq == KeyboardController::kIrq) kbc_.refill();
  };
  vectors_.install(0x08, {&bios_tick_handler, this});
  vectors_.install(0x09, {&bios_keyboard_handler, this});
  vectors_.install(0x23, {&ctrl_break_handler, this});
  {
    MachineScope scope(*this);
    vga_.set_mode(3, rom_font_8x16());
    bda()[pc::bda::kVideoMode] = 3;
    set_bda_word(pc::bda::kColumns, 80);
    set_bda_word(pc::bda::kPageSize, 4096);
    bda()[pc::bda::kCursorEnd] = 0x07;
    bda()[pc::bda::kCursorStart] = 0x06;
    bios::set_cursor(*this, 0, 0);
  }
  sched_.on(Event::retrace, [this](Nanos due) {
    ++frames_;
    sched_.schedule(Event::retrace, vga_.raster.next_retrace(due));
    // The card's IRQ 2 pin, which an AT's bus wires to the slave's IRQ 9.
    if (vga_.retrace_interrupt()) pics_.raise(PicPair::kRedirect);
    if (!config_.listeners.empty()) sound_.mix_until(due - SoundMix::kLag);
    if (config_.frontend) {
      config_.frontend->retrace(*this);
      config_.frontend->pump(*this);
    }
    timeline_.sync_wall(due);
  });
  sched_.schedule(Event::retrace, retrace_start(0));
  // A mode of another refresh: the next frame ends at its retrace (one already due stays due).
  vga_.retimed = [this] {
    if (sched_.when(Event::retrace) > now()) sched_.schedule(Event::retrace, vga_.raster.next_retrace(now()));
  };
  keyboard_.start();
  sched_.schedule(Event::stop, config_.stop_at);
}

Machine::~Machine() = default;

void Machine::show_prompt(std::string_view command_line) {
  for (char c : "C:\\>" + std::string(command_line) + "\r\n") {
    if (c) console_.write(static_cast<uint8_t>(c));
  }
}

RunResult Machine::run(std::string_view program, std::string_view tail) {
  MachineScope scope(*this);
  const ProgramEntry* entry = dos_->find_program(program);
  if (!entry) return {Ended::exit, 2};
  RunResult result;
  try {
    result = {Ended::exit, dos_->run_first(*entry, tail)};
  } catch (const MachineHalt& halt) {
    dos_->abandon_all();
    result = {halt.reason, halt.status};
  }
  // The sound ends with the run: what was played up to now is heard.
  if (!config_.listeners.empty()) sound_.mix_until(now());
  trace_merge_.flush();
  return result;
}

void Machine::SoundInput::speaker(Nanos t, bool on, uint32_t divisor) {
  if (m_.config_.audio) m_.config_.audio->speaker(t, on, divisor);
  if (!m_.config_.listeners.empty()) m_.sound_.speaker(t, on, divisor);
}

void Machine::SoundInput::music(Nanos t, const int16_t* stereo, std::size_t frames, int rate) {
  if (m_.config_.audio) m_.config_.audio->music(t, stereo, frames, rate);
  if (!m_.config_.listeners.empty()) m_.sound_.music(t, stereo, frames, rate);
}

void Machine::report_unknown_service(uint8_t vector, uint8_t function) {
  if (!unknown_services_.insert(static_cast<uint16_t>(vector << 8 | function)).second) return;
  char name[8];
  std::snprintf(name, sizeof name, "%02Xh", function);
  trace(
      {now(),
       "unknown_service",
       {{"vector", int64_t{vector}}, {"function", std::string(name)}, {"program", dos_->running_program()}}});
}

void Machine::trace(TraceEvent e) {
  if (config_.trace) trace_merge_.add(std::move(e));
}

// ---- time and interrupts -------------------------------------------------------------------

void Machine::wait_idle() {
  // Nothing happens until the next event: a key of the script, an interrupt, a frame.
  if (!keyboard_.script_pending()) {
    if (someone_at_keyboard()) {
      timeline_.advance_live(std::min(sched_.next(), sched_.when(Event::retrace)));
      return;
    }
    // No key can come any more: the run ends here, unless it was told to go on to a stop time.
    if (!runs_to_stop_time()) throw MachineHalt{Ended::input};
  }
  advance_to(sched_.next());
}

void Machine::deliver_interrupts() {
  // With a DOS program on the processor, the processor takes interrupts between its
  // instructions, through the guest's vector table.
  if (guest_active_) return;
  for (int irq = pics_.pending(); timeline_.interrupts_enabled() && irq >= 0; irq = pics_.pending()) {
    const uint8_t n = pics_.vector(irq);
    pics_.acknowledge(irq);
    if (!vectors_.in_rom(n) && processor_) {
      // A handler a DOS program left (a resident one): guest code, on the processor.
      processor_->call_handler(n, vectors_.guest(n));
      continue;
    }
    timeline_.set_interrupts(false);
    const pc::Vector v = vectors_.host(n);
    if (v.handler) {
      v.handler(v.context);
    } else {
      rom_interrupt(*this, n);  // nobody hooked this line: the ROM's own handler ends it
    }
    timeline_.set_interrupts(true);
  }
}

void Machine::call_vector(const pc::Vector& v) {
  step(0);
  const bool saved = timeline_.interrupts_enabled();
  timeline_.set_interrupts(false);
  if (v.handler) v.handler(v.context);
  timeline_.set_interrupts(saved);
}

bool Machine::serve_interrupts() {
  // The BIOS's keyboard services enable interrupts while they work, so a key the controller holds
  // reaches the buffer even when the caller had them off.
  if (pics_.pending() < 0) return false;
  const bool saved = timeline_.interrupts_enabled();
  timeline_.set_interrupts(true);
  // A DOS program waiting in a DOS or BIOS call is not between its instructions: its handlers
  // are called from here, as they are while a built-in program runs.
  const bool guest = guest_active_;
  guest_active_ = false;
  deliver_interrupts();
  guest_active_ = guest;
  timeline_.set_interrupts(saved);
  return true;
}

void Machine::key_checked(bool found) {
  if (found) {
    timeline_.forget_poll();
    return;
  }
  if (!timeline_.polled_again(Timeline::Poll::key_check, 0)) return;
  timeline_.pass_failing_key_checks(!keyboard_.script_pending() && someone_at_keyboard());
}

void unhandled_interrupt(Machine& m, uint8_t vector) {
  const int irq = vector >= 0x70 ? vector - 0x70 + 8 : vector - 0x08;
  // As an AT BIOS notes it: the master's levels in service, or FFh when the INT came from a
  // program and no line is in service for it.
  PicPair& pics = m.pics();
  const bool hardware = pics.in_service(irq);
  m.bda()[pc::bda::kLastInterrupt] = hardware ? pics.master().isr : 0xFF;
  if (hardware) pics.end_unhandled(irq);
}

void Machine::count_tick() {
  step(cost::kTickHandler);
  uint32_t ticks = bda_dword(pc::bda::kTickCount) + 1;
  if (ticks >= pc::bda::kTicksADay) {
    ticks = 0;
    bda()[pc::bda::kMidnight] = 1;
  }
  set_bda_dword(pc::bda::kTickCount, ticks);
}

cpu::Processor& Machine::processor() {
  if (!processor_) {
    processor_ = std::make_unique<cpu::Processor>(*this);
    // The POST's equipment word tells of the coprocessor the core has, so that a program's own
    // test (INT 11h, 40:10h) agrees with what its x87 instructions then find.
    constexpr uint16_t kCoprocessor = 0x0002;
    const uint16_t equipment = bda_word(pc::bda::kEquipment) & ~kCoprocessor;
    set_bda_word(pc::bda::kEquipment, processor_->has_coprocessor() ? equipment | kCoprocessor : equipment);
  }
  return *processor_;
}

uint32_t Machine::tick_count_polled() {
  step(cost::kMemoryPoll);
  const uint32_t ticks = bda_dword(pc::bda::kTickCount);
  if (timeline_.polled_again(Timeline::Poll::tick_count, ticks))
    timeline_.pass_failing_polls(Timeline::Poll::tick_count, kNever);
  return bda_dword(pc::bda::kTickCount);
}

}  // namespace vpc
