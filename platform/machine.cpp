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
bool has_current_machine() { return g_current != nullptr; }
RunState& current_run_state() { return g_current->run_state(); }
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
}  // namespace

void Machine::FreeMemory::operator()(uint8_t*) const { std::free(block); }

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      memory_([] {
        const auto [block, memory] = allocate_guest_memory();
        return std::unique_ptr<uint8_t, FreeMemory>(memory, FreeMemory{block});
      }()),
      console_(*this),
      dos_host_(std::make_unique<MachineDosHost>(*this)),
      dos_(std::make_unique<vpc::dos::Dos>(*dos_host_, config_.dir, config_.comspec, config_.programs,
                                            config_.disk_bytes)) {
  for (int n = 0; n < 256; ++n) power_on_guest_vectors_[n] = guest_vector(static_cast<uint8_t>(n));
  cycles_per_ms = config_.cycles_per_ms ? config_.cycles_per_ms : 25'000;
  // BIOS data area as the POST leaves it on a VGA machine with one printer port.
  set_bda_word(pc::bda::kPrinterPorts, 0x378);
  set_bda_word(pc::bda::kEquipment, 0x0063);  // equipment: colour 80x25, two floppies, coprocessor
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
  attach_sound_cards();
  pit_.channel2_written = [this] { note_speaker(); };
  speaker_.changed = [this] { note_speaker(); };
  pics_.ended = [this](int irq) {
    if (irq == KeyboardController::kIrq) kbc_.refill();
  };
  vectors_[0x08] = {&Machine::bios_tick_handler, this};
  vectors_[0x09] = {&Machine::bios_keyboard_handler, this};
  vectors_[0x23] = {&Machine::ctrl_break_handler, this};
  power_on_vectors_ = vectors_;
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
    sync_wall(due);
  });
  sched_.on(Event::stop, [this](Nanos due) {
    if (power_off_requested_) throw MachineHalt{Ended::power_off};
    // The stop stays due: a machine run again after it stops again at once.
    sched_.schedule(Event::stop, due);
    now_ = due;
    throw MachineHalt{Ended::stop};
  });
  sched_.schedule(Event::retrace, retrace_start(0));
  // A mode of another refresh: the next frame ends at its retrace (one already due stays due).
  vga_.retimed = [this] {
    if (sched_.when(Event::retrace) > now_) sched_.schedule(Event::retrace, vga_.raster.next_retrace(now_));
  };
  keyboard_.start();
  sched_.schedule(Event::stop, config_.stop_at);
}

Machine::~Machine() = default;

RunState& Machine::run_state() {
  auto* p = dos_->process();
  return p ? p->state : machine_state_;
}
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
  if (!config_.listeners.empty()) sound_.mix_until(now_);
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
      {now_,
       "unknown_service",
       {{"vector", int64_t{vector}}, {"function", std::string(name)}, {"program", dos_->running_program()}}});
}

void Machine::trace(TraceEvent e) {
  if (config_.trace) trace_merge_.add(std::move(e));
}

// ---- time and events ------------------------------------------------------------------------

void Machine::process_events() {
  // What falls on the stop time itself still happens (--stop=140frames sees the 140th retrace):
  // the stop is the last event of its time.
  for (;;) {
    if (power_off_requested_) throw MachineHalt{Ended::power_off};
    if (!sched_.run_due(now_)) break;
  }
}

void Machine::sync_wall(Nanos t) {
  if (config_.speed == Speed::real || live_wait_) {
    pacer_.hold(*config_.wall_clock, t);
  } else {
    pacer_.release();
  }
}

void Machine::advance_to(Nanos target) {
  while (now_ < target) {
    if (if_ && pics_.requested()) deliver_interrupts();
    now_ = std::min(target, std::max(now_, sched_.next()));
    if (now_ >= sched_.next()) process_events();
  }
}

void Machine::wait_idle() {
  // Nothing happens until the next event: a key of the script, an interrupt, a frame.
  if (!keyboard_.script_pending()) {
    if (someone_at_keyboard()) {
      live_wait_ = true;
      advance_to(std::min(sched_.next(), sched_.when(Event::retrace)));
      live_wait_ = false;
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
  for (int irq = pics_.pending(); if_ && irq >= 0; irq = pics_.pending()) {
    const uint8_t n = pics_.vector(irq);
    pics_.acknowledge(irq);
    if (!vector_in_rom(n) && processor_) {
      // A handler a DOS program left (a resident one): guest code, on the processor.
      processor_->call_handler(n, guest_vector(n));
      continue;
    }
    if_ = false;
    const pc::Vector v = vectors_[n];
    if (v.handler) {
      v.handler(v.context);
    } else {
      rom_interrupt(n);  // nobody hooked this line: the ROM's own handler ends it
    }
    if_ = true;
  }
}

void Machine::rom_interrupt(uint8_t n) {
  cpu::Registers r{};
  if (const cpu::Service s = cpu::rom_service(n)) s(*this, r);
  if (n != 0x71) return;
  // The ROM's IRQ 9 goes on to INT 0Ah, where programs of the PC took the bus's IRQ 2.
  if (!vector_in_rom(0x0A) && processor_) {
    processor_->call_handler(0x0A, guest_vector(0x0A));
  } else if (vectors_[0x0A].handler) {
    vectors_[0x0A].handler(vectors_[0x0A].context);
  } else {
    rom_interrupt(0x0A);
  }
}

void Machine::unhandled_interrupt(uint8_t vector) {
  const int irq = vector >= 0x70 ? vector - 0x70 + 8 : vector - 0x08;
  // As an AT BIOS notes it: the master's levels in service, or FFh when the INT came from a
  // program and no line is in service for it.
  const bool hardware = pics_.in_service(irq);
  bda()[pc::bda::kLastInterrupt] = hardware ? pics_.master().isr : 0xFF;
  if (hardware) pics_.end_unhandled(irq);
}

void Machine::call_vector(const pc::Vector& v) {
  step(0);
  const bool saved = if_;
  if_ = false;
  if (v.handler) v.handler(v.context);
  if_ = saved;
}

uint32_t Machine::guest_vector(uint8_t n) const {
  const uint8_t* p = memory_.get() + n * 4;
  return static_cast<uint32_t>(p[2] | p[3] << 8) << 16 | static_cast<uint32_t>(p[0] | p[1] << 8);
}

bool Machine::vector_in_rom(uint8_t n) const { return guest_vector(n) == power_on_guest_vectors_[n]; }

void Machine::set_guest_vector(uint8_t n, uint16_t segment, uint16_t offset) {
  step(cost::kDosCall);
  uint8_t* p = memory_.get() + n * 4;
  p[0] = offset & 0xFF;
  p[1] = offset >> 8;
  p[2] = segment & 0xFF;
  p[3] = segment >> 8;
  vector_set_[n] = true;
  const bool original = vector_in_rom(n) && vectors_[n] == power_on_vectors_[n];
  char where[16];
  std::snprintf(where, sizeof where, "%04X:%04X", segment, offset);
  trace({now_,
         "vector",
         {{"n", int64_t{n}},
          {"owner", original ? std::string("bios") : dos_->running_program()},
          {"address", std::string(where)}}});
}

pc::Vector Machine::vector(uint8_t n) const {
  if (vector_in_rom(n)) return vectors_[n];
  // A DOS program's handler: calling it runs guest code on the processor. The context holds
  // the vector and the handler's address.
  const uint64_t handle = static_cast<uint64_t>(n) << 32 | guest_vector(n);
  return {&Machine::guest_vector_handler, reinterpret_cast<void*>(static_cast<uintptr_t>(handle))};
}

void Machine::guest_vector_handler(void* handle) {
  Machine& m = current_machine();
  const auto h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  if (m.processor_) m.processor_->call_handler(static_cast<uint8_t>(h >> 32), static_cast<uint32_t>(h));
}

void Machine::set_vector(uint8_t n, pc::Vector v) {
  step(cost::kDosCall);
  if (v.handler == &Machine::guest_vector_handler) {
    // A built-in program puts back what a DOS program had set.
    const auto h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v.context));
    vectors_[n] = power_on_vectors_[n];
    set_guest_vector(n, static_cast<uint16_t>(h >> 16), static_cast<uint16_t>(h));
    return;
  }
  vectors_[n] = v;
  vector_set_[n] = true;
  // The guest view leads to the ROM, whose stub reaches the built-in handler.
  const uint32_t rom = power_on_guest_vectors_[n];
  uint8_t* p = memory_.get() + n * 4;
  p[0] = rom & 0xFF;
  p[1] = (rom >> 8) & 0xFF;
  p[2] = (rom >> 16) & 0xFF;
  p[3] = rom >> 24;
  const bool original = v == power_on_vectors_[n];
  trace({now_,
         "vector",
         {{"n", int64_t{n}}, {"owner", original ? std::string("bios") : dos_->running_program()}}});
}

bool Machine::vectors_restored() const {
  for (int n = 0; n < 256; ++n) {
    if (vector_set_[n] && (!(vectors_[n] == power_on_vectors_[n]) || !vector_in_rom(static_cast<uint8_t>(n))))
      return false;
  }
  return true;
}

void Machine::bios_tick_handler(void* machine) { static_cast<Machine*>(machine)->bios_tick(); }

void Machine::bios_keyboard_handler(void* machine) { static_cast<Machine*>(machine)->keyboard_.interrupt(); }

bool Machine::serve_interrupts() {
  // The BIOS's keyboard services enable interrupts while they work, so a key the controller holds
  // reaches the buffer even when the caller had them off.
  if (pics_.pending() < 0) return false;
  const bool saved = if_;
  if_ = true;
  // A DOS program waiting in a DOS or BIOS call is not between its instructions: its handlers
  // are called from here, as they are while a built-in program runs.
  const bool guest = guest_active_;
  guest_active_ = false;
  deliver_interrupts();
  guest_active_ = guest;
  if_ = saved;
  return true;
}

void Machine::key_checked(bool found) {
  if (found) {
    last_poll_.call = ~0ull;
    return;
  }
  if (!polled_again(Poll::key_check, 0)) return;
  // With someone at the keyboard, the wait goes a frame at a time so the host is heard.
  live_wait_ = !keyboard_.script_pending() && someone_at_keyboard();
  pass_failing_polls(Poll::key_check, live_wait_ ? sched_.when(Event::retrace) : kNever);
  live_wait_ = false;
}

void Machine::bios_tick() {
  count_tick();
  call_vector(vector(0x1C));
  pics_.master().end_of_interrupt();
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
  if (!processor_) processor_ = std::make_unique<cpu::Processor>(*this);
  return *processor_;
}

void Machine::ctrl_break_handler(void* machine) { static_cast<Machine*>(machine)->dos_->exit_program(0); }

uint32_t Machine::tick_count_polled() {
  step(cost::kMemoryPoll);
  const uint32_t ticks = bda_dword(pc::bda::kTickCount);
  if (polled_again(Poll::tick_count, ticks)) pass_failing_polls(Poll::tick_count, kNever);
  return bda_dword(pc::bda::kTickCount);
}

void Machine::busy_loop(long iterations) {
  step(0);
  if (iterations <= 0) return;
  advance_to(now_ + static_cast<Nanos>(iterations) * cost::kBusyIteration);
}

// ---- ports ----------------------------------------------------------------------------------

void Machine::out(uint16_t port, uint8_t value) {
  step(cost::kPortAccess);
  ports_.write(port, value, now_);
}

void Machine::note_speaker() {
  const bool on = speaker_.on();
  const uint32_t divisor = speaker_.divisor();
  if (on == speaker_reported_on_ && (!on || divisor == speaker_reported_divisor_)) return;
  speaker_reported_on_ = on;
  speaker_reported_divisor_ = divisor;
  if (AudioSink* sink = sound_sink()) sink->speaker(now_, on, divisor);
  TraceEvent e{now_, "speaker", {{"on", on}}};
  if (on) {
    e.fields.emplace_back("hz", static_cast<double>(kPitHz) / divisor);
    e.fields.emplace_back("divisor", int64_t{divisor});
  }
  trace(std::move(e));
}

uint8_t Machine::in(uint16_t port) {
  step(cost::kPortAccess);
  const uint8_t v = ports_.read(port, now_);
  if (polled_again(Poll::port, static_cast<uint32_t>(port << 8 | v))) {
    PortDevice* device = ports_.owner(port);
    pass_failing_polls(Poll::port, device ? device->next_change(port, v, now_) : kNever);
  }
  return v;
}

uint8_t Machine::poll_port(uint16_t port, uint8_t mask, uint8_t want) {
  PortDevice* device = ports_.owner(port);
  for (;;) {
    step(cost::kPortAccess);
    const uint8_t v = ports_.read(port, now_);
    if ((v & mask) == want) return v;
    pass_failing_polls(Poll::port, device ? device->next_match(port, mask, want, now_) : kNever);
  }
}

bool Machine::polled_again(Poll what, uint32_t value) {
  const bool again = calls_ == last_poll_.call + 1 && last_poll_.what == what && last_poll_.value == value;
  last_poll_ = {calls_, what, value};
  return again;
}

void Machine::pass_failing_polls(Poll what, Nanos change) {
  const Nanos target = std::min(change, sched_.next());
  if (what != Poll::port) {
    // A BIOS variable or the keyboard: only an event changes them, and the wait serves the
    // interrupts that fall due on the way.
    advance_to(target);
    return;
  }
  // Port reads one port access apart from now on. The interrupt that is due runs at the next
  // read, before any time is passed over; otherwise time moves to the last read before
  // `target`, so that the next read is the first at or after it.
  if (interrupt_deliverable() || target <= now_) return;
  if (target == kNever) {
    advance_to(sched_.next());
    return;
  }
  if (target > now_ + cost::kPortAccess) {
    const Nanos skip = (target - now_ + cost::kPortAccess - 1) / cost::kPortAccess - 1;
    now_ += skip * cost::kPortAccess;
  }
}

}  // namespace vpc
