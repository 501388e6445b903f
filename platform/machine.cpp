#include "platform/machine.h"

#include "platform/bios/bda.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/cpu/processor.h"
#include "platform/cpu/rom.h"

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
      bda_(memory_.get() + 0x400),
      arena_(memory_.get(), kFirstBlock, 0xA000),
      console_(*this),
      fs_(config_.dir) {
  for (int n = 0; n < 256; ++n) power_on_guest_vectors_[n] = guest_vector(static_cast<uint8_t>(n));
  cycles_per_ms = config_.cycles_per_ms ? config_.cycles_per_ms : 25'000;
  // BIOS data area as the POST leaves it on a VGA machine with one printer port.
  set_bda_word(pc::bda::kPrinterPorts, 0x378);
  set_bda_word(pc::bda::kEquipment, 0x0063);  // equipment: colour 80x25, two floppies, coprocessor
  set_bda_word(pc::bda::kMemoryKb, 640);
  set_bda_word(pc::bda::kCrtcBase, 0x3D4);
  bda_[pc::bda::kRows] = 24;
  bda_[pc::bda::kCharHeight] = 16;
  pic_.attach(ports_);
  pit_.attach(ports_, sched_, pic_.line(0));
  speaker_.attach(ports_);
  kbc_.attach(ports_, sched_);
  vga_.attach(ports_);
  attach_sound_cards();
  pit_.channel2_written = [this] { note_speaker(); };
  speaker_.changed = [this] { note_speaker(); };
  pic_.ended = [this](int level) {
    if (level == KeyboardController::kIrq) kbc_.refill();
  };
  vectors_[0x08] = {&Machine::bios_tick_handler, this};
  vectors_[0x09] = {&Machine::bios_keyboard_handler, this};
  vectors_[0x23] = {&Machine::ctrl_break_handler, this};
  power_on_vectors_ = vectors_;
  if (config_.comspec) environment_["COMSPEC"] = "C:\\COMMAND.COM";
  environment_["PATH"] = "C:\\";
  environment_["PROMPT"] = "$P$G";
  {
    MachineScope scope(*this);
    vga_.set_mode(3, rom_font_8x16());
    bda_[pc::bda::kVideoMode] = 3;
    set_bda_word(pc::bda::kColumns, 80);
    set_bda_word(pc::bda::kPageSize, 4096);
    bda_[pc::bda::kCursorEnd] = 0x07;
    bda_[pc::bda::kCursorStart] = 0x06;
    set_cursor(0, 0);
  }
  sched_.on(Event::retrace, [this](Nanos due) {
    ++frames_;
    sched_.schedule(Event::retrace, retrace_start(frames_));
    if (!config_.listeners.empty()) sound_.mix_until(due - SoundMix::kLag);
    if (config_.frontend) {
      config_.frontend->retrace(*this);
      config_.frontend->pump(*this);
    }
    sync_wall(due);
  });
  sched_.on(Event::script_key, [this](Nanos) { next_script_key(); });
  sched_.on(Event::stop, [this](Nanos due) {
    if (power_off_requested_) throw MachineHalt{Ended::power_off};
    // The stop stays due: a machine run again after it stops again at once.
    sched_.schedule(Event::stop, due);
    now_ = due;
    throw MachineHalt{Ended::stop};
  });
  sched_.schedule(Event::retrace, retrace_start(0));
  if (!config_.keys.empty()) sched_.schedule(Event::script_key, 0);
  sched_.schedule(Event::stop, config_.stop_at);
}

Machine::~Machine() = default;

const std::string& Machine::running_program() const {
  static const std::string none;
  return processes_.empty() ? none : processes_.back().name;
}

const ProgramEntry* Machine::find_program(std::string_view name) const {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto cut = upper.find_last_of("\\/:");
  if (cut != std::string::npos) upper = upper.substr(cut + 1);
  for (const ProgramEntry& p : config_.programs) {
    if (p.name == upper) return &p;
  }
  return nullptr;
}

void Machine::show_prompt(std::string_view command_line) {
  for (char c : "C:\\>" + std::string(command_line) + "\r\n") {
    if (c) console_.write(static_cast<uint8_t>(c));
  }
}

RunResult Machine::run(std::string_view program, std::string_view tail) {
  MachineScope scope(*this);
  const ProgramEntry* entry = find_program(program);
  if (!entry) return {Ended::exit, 2};
  first_program_ = entry->name;
  RunResult result;
  try {
    result = {Ended::exit, run_process(*entry, tail)};
  } catch (const MachineHalt& halt) {
    while (!processes_.empty()) {
      fs_.close_all(static_cast<int>(processes_.size()), false);
      processes_.pop_back();
    }
    result = {halt.reason, std::nullopt};
  }
  // The sound ends with the run: what was played up to now is heard.
  if (!config_.listeners.empty()) sound_.mix_until(now_);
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

int Machine::run_process(const ProgramEntry& entry, std::string_view tail) {
  Process p;
  p.program = &entry;
  p.name = entry.name;
  // DOS gives a program the largest free block, owned by itself as a PSP's block is; the built-in
  // programs shrink theirs at start.
  const uint16_t largest = arena_.largest();
  p.psp = arena_.allocate(largest, 0xFFFF, nullptr).value_or(0);
  if (p.psp) arena_.set_owner(p.psp, p.psp);
  p.block_paragraphs = largest;
  p.dta = &p.default_dta;
  p.break_vectors = {vectors_[0x22], vectors_[0x23], vectors_[0x24]};
  processes_.push_back(std::move(p));
  processes_.back().dta = &processes_.back().default_dta;  // a deque: earlier records stay put
  const int owner = static_cast<int>(processes_.size());
  int status = 0;
  try {
    status = entry.main(tail) & 0xFF;
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  // What DOS does when a program ends: its files closed, its memory freed, the break vectors back.
  fs_.close_all(owner, true);
  Process& done = processes_.back();
  if (done.psp) arena_.free_owned(done.psp);
  vectors_[0x22] = done.break_vectors[0];
  vectors_[0x23] = done.break_vectors[1];
  vectors_[0x24] = done.break_vectors[2];
  processes_.pop_back();
  trace({now_, "exit", {{"status", int64_t{status}}}});
  return status;
}

bool Machine::exec(std::string_view path, const uint8_t* tail) {
  step(cost::kDosCall);
  exec_failure_.clear();
  std::string tail_text;
  if (tail) tail_text.assign(reinterpret_cast<const char*>(tail + 1), tail[0]);
  // A tail usually starts with the blank that parted it from the name; the trace shows the
  // command as it was typed, with one blank between them. The program gets its tail as it is.
  std::string command(path);
  if (const auto arguments = tail_text.find_first_not_of(" \t"); arguments != std::string::npos)
    command += " " + tail_text.substr(arguments);
  trace({now_, "exec", {{"command", command}}});
  std::string name(path);
  const auto cut = name.find_last_of("\\/:");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto host = fs_.host_path(name);
  // A built-in program answers to its name only where no file of the folder says otherwise: a
  // file is ours when it carries the built-in mark, any other file runs on the processor.
  const ProgramEntry* entry = nullptr;
  if (host) {
    if (auto builtin = builtin_mark(*host)) entry = find_program(*builtin);
  } else {
    entry = find_program(name);
  }
  if (!entry) {
    if (!host) {
      child_status_ = pc::kDosFileNotFound;
      return false;
    }
    return run_guest(name, *host, tail_text).has_value();
  }
  if (arena_.largest() < entry->paragraphs) {
    child_status_ = 8;  // insufficient memory
    return false;
  }
  const bool saved_if = if_;
  const bool saved_guest = guest_active_;
  guest_active_ = false;
  int status = 0;
  try {
    status = run_process(*entry, tail_text);
  } catch (...) {
    guest_active_ = saved_guest;
    throw;
  }
  guest_active_ = saved_guest;
  if_ = saved_if;
  child_status_ = static_cast<uint16_t>(status & 0xFF);
  return true;
}

void Machine::exit_program(uint8_t status) {
  step(cost::kDosCall);
  throw ProgramExit{status};
}

bool Machine::resize_memory(uint16_t paragraphs) {
  step(cost::kDosCall);
  if (processes_.empty() || !processes_.back().psp) return false;
  Process& p = processes_.back();
  if (!arena_.resize(p.psp, paragraphs, nullptr)) return false;
  p.block_paragraphs = paragraphs;
  return true;
}

bool Machine::allocate(uint16_t paragraphs, uint16_t* segment) {
  step(cost::kDosCall);
  if (processes_.empty()) return false;
  const auto seg = arena_.allocate(paragraphs, processes_.back().psp, nullptr);
  if (!seg) return false;
  if (segment) *segment = *seg;
  return true;
}

void Machine::free_memory(uint16_t segment) {
  step(cost::kDosCall);
  arena_.free(segment);
}

pc::FindRecord* Machine::dta() { return processes_.empty() ? nullptr : processes_.back().dta; }
void Machine::set_dta(pc::FindRecord* r) {
  step(cost::kDosCall);
  if (!processes_.empty()) processes_.back().dta = r ? r : &processes_.back().default_dta;
}

void Machine::trace(TraceEvent e) {
  if (config_.trace) config_.trace(e);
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

void Machine::next_script_key() {
  if (script_pos_ >= config_.keys.size()) script_done_at_ = now_;
  while (script_pos_ < config_.keys.size()) {
    const ScriptItem& item = config_.keys[script_pos_];
    if (item.is_wait) {
      ++script_pos_;
      if (item.wait > 0) {
        sched_.schedule(Event::script_key, now_ + item.wait);
        return;
      }
      continue;
    }
    if (keys_.keys().size() + kbc_.keys_in_flight() >= KeyBuffer::kCapacity) {
      script_blocked_ = true;  // it is typed as soon as a key is taken out
      return;
    }
    kbc_.type(item.key, now_);
    ++script_pos_;
  }
  script_done_at_ = now_;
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
    if (if_ && (pic_.irr & ~pic_.imr)) deliver_interrupts();
    now_ = std::min(target, std::max(now_, sched_.next()));
    if (now_ >= sched_.next()) process_events();
  }
}

void Machine::wait_idle() {
  // Nothing happens until the next event: a key of the script, an interrupt, a frame.
  if (!script_pending() && !script_blocked_) {
    if (!(config_.frontend && config_.frontend->live_input())) throw MachineHalt{Ended::input};
    live_wait_ = true;
    advance_to(std::min(sched_.next(), sched_.when(Event::retrace)));
    live_wait_ = false;
    return;
  }
  advance_to(sched_.next());
}

void Machine::deliver_interrupts() {
  // With a DOS program on the processor, the processor takes interrupts between its
  // instructions, through the guest's vector table.
  if (guest_active_) return;
  for (int irq = pic_.pending(); if_ && irq >= 0; irq = pic_.pending()) {
    const uint8_t n = static_cast<uint8_t>(Pic::kFirstVector + irq);
    pic_.acknowledge(irq);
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
      pic_.end_of_interrupt();  // nobody handles this line: the BIOS's catch-all just ends it
    }
    if_ = true;
  }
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
  trace({now_, "vector", {{"n", int64_t{n}}, {"owner", original ? std::string("bios") : running_program()},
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
  trace({now_, "vector", {{"n", int64_t{n}}, {"owner", original ? std::string("bios") : running_program()}}});
}

bool Machine::vectors_restored() const {
  for (int n = 0; n < 256; ++n) {
    if (vector_set_[n] && (!(vectors_[n] == power_on_vectors_[n]) || !vector_in_rom(static_cast<uint8_t>(n))))
      return false;
  }
  return true;
}

void Machine::bios_tick_handler(void* machine) { static_cast<Machine*>(machine)->bios_tick(); }

void Machine::bios_tick() {
  count_tick();
  call_vector(vector(0x1C));
  pic_.end_of_interrupt();
}

void Machine::count_tick() {
  step(cost::kTickHandler);
  uint32_t ticks = bda_dword(pc::bda::kTickCount) + 1;
  if (ticks >= pc::bda::kTicksADay) {
    ticks = 0;
    bda_[pc::bda::kMidnight] = 1;
  }
  set_bda_dword(pc::bda::kTickCount, ticks);
}

cpu::Processor& Machine::processor() {
  if (!processor_) processor_ = std::make_unique<cpu::Processor>(*this);
  return *processor_;
}

void Machine::ctrl_break_handler(void* machine) { static_cast<Machine*>(machine)->exit_program(0); }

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
