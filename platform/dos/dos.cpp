#include "platform/dos/dos.h"

#include <cctype>

namespace vpc::dos {

Dos::Dos(Host& host, std::string dir, bool comspec, const std::vector<ProgramEntry>& programs,
         uint64_t disk_bytes)
    : host_(host), programs_(programs), arena_(host.memory(), kFirstBlock, 0xA000), fs_(std::move(dir)) {
  fs_.set_disk(disk_bytes);
  if (comspec) environment_["COMSPEC"] = "C:\\COMMAND.COM";
  environment_["PATH"] = "C:\\";
  environment_["PROMPT"] = "$P$G";
}

const std::string& Dos::running_program() const {
  static const std::string none;
  return processes_.empty() ? none : processes_.back().name;
}

const ProgramEntry* Dos::find_program(std::string_view name) const {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto cut = upper.find_last_of("\\/:");
  if (cut != std::string::npos) upper = upper.substr(cut + 1);
  for (const ProgramEntry& p : programs_) {
    if (p.name == upper) return &p;
  }
  return nullptr;
}

int Dos::run_first(const ProgramEntry& entry, std::string_view tail) {
  first_program_ = entry.name;
  return run_process(entry, tail);
}

void Dos::abandon_all() {
  while (!processes_.empty()) {
    fs_.close_all(static_cast<int>(processes_.size()), false);
    processes_.pop_back();
  }
}

int Dos::run_process(const ProgramEntry& entry, std::string_view tail) {
  Process p;
  p.program = &entry;
  p.name = entry.name;
  // DOS gives a program the largest free block, owned by itself as a PSP's block is; the built-in
  // programs shrink theirs at start.
  const uint16_t largest = arena_.largest();
  p.psp = arena_.allocate(largest, 0xFFFF, nullptr).value_or(0);
  if (p.psp) arena_.set_owner(p.psp, p.psp);
  p.block_paragraphs = largest;
  p.reported_psp = p.psp;
  p.break_vectors = host_.break_vectors();
  processes_.push_back(std::move(p));
  processes_.back().dta = &processes_.back().default_dta;  // a deque: earlier records stay put
  const int owner = handle_owner();
  int status = 0;
  try {
    status = entry.main(tail) & 0xFF;
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  end_process(owner);
  host_.trace({host_.now(), "exit", {{"status", int64_t{status}}}});
  return status;
}

void Dos::end_process(int owner) {
  // What DOS does when a program ends: its files closed, its memory freed, the break vectors back.
  fs_.close_all(owner, true);
  Process& done = processes_.back();
  if (!arena_.intact()) halt_memory_destroyed();
  if (done.psp) arena_.free_owned(done.psp);
  host_.set_break_vectors(done.break_vectors);
  processes_.pop_back();
}

bool Dos::exec(std::string_view path, const uint8_t* tail) {
  host_.step(cost::kDosCall);
  exec_failure_.clear();
  std::string tail_text;
  if (tail) tail_text.assign(reinterpret_cast<const char*>(tail + 1), tail[0]);
  // A tail usually starts with the blank that parted it from the name; the trace shows the
  // command as it was typed, with one blank between them. The program gets its tail as it is.
  std::string command(path);
  if (const auto arguments = tail_text.find_first_not_of(" \t"); arguments != std::string::npos)
    command += " " + tail_text.substr(arguments);
  host_.trace({host_.now(), "exec", {{"command", command}}});
  std::string name(path);
  const auto cut = name.find_last_of("\\/:");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto host_path = fs_.host_path(path);
  // A built-in program answers to its name only where no file of the folder says otherwise: a
  // file is ours when it carries the built-in mark, any other file runs on the processor.
  const ProgramEntry* entry = nullptr;
  if (host_path) {
    if (auto builtin = builtin_mark(*host_path)) entry = find_program(*builtin);
  } else {
    entry = find_program(name);
  }
  if (!entry) {
    if (!host_path) {
      child_status_ = pc::kDosFileNotFound;
      return false;
    }
    return run_guest(name, *host_path, tail_text, fs_.full_name(path).value_or(name)).has_value();
  }
  if (!arena_.intact()) {
    child_status_ = 7;  // memory control blocks destroyed
    return false;
  }
  if (arena_.largest() < entry->paragraphs) {
    child_status_ = 8;  // insufficient memory
    return false;
  }
  const Host::Flow saved = host_.flow();
  host_.set_flow({saved.interrupts, false});
  int status = 0;
  try {
    status = run_process(*entry, tail_text);
  } catch (...) {
    host_.set_flow({host_.flow().interrupts, saved.guest_active});
    throw;
  }
  host_.set_flow(saved);
  child_status_ = static_cast<uint16_t>(status & 0xFF);
  return true;
}

void Dos::exit_program(uint8_t status) {
  host_.step(cost::kDosCall);
  throw ProgramExit{status};
}

void Dos::halt_memory_destroyed() {
  for (char c : std::string_view("\r\nMemory allocation error\r\nCannot load COMMAND, system halted\r\n"))
    host_.console_write(static_cast<uint8_t>(c));
  host_.trace({host_.now(),
               "fault",
               {{"program", running_program()}, {"reason", std::string("memory allocation error")}}});
  throw MachineHalt{Ended::exit, 255};
}

bool Dos::resize_memory(uint16_t paragraphs) {
  host_.step(cost::kDosCall);
  if (processes_.empty() || !processes_.back().psp || !arena_.intact()) return false;
  Process& p = processes_.back();
  if (!arena_.resize(p.psp, paragraphs, nullptr)) return false;
  p.block_paragraphs = paragraphs;
  return true;
}

bool Dos::allocate(uint16_t paragraphs, uint16_t* segment) {
  host_.step(cost::kDosCall);
  if (processes_.empty() || !arena_.intact()) return false;
  const auto seg = arena_.allocate(paragraphs, processes_.back().psp, nullptr);
  if (!seg) return false;
  if (segment) *segment = *seg;
  return true;
}

void Dos::free_memory(uint16_t segment) {
  host_.step(cost::kDosCall);
  arena_.free(segment);
}

pc::FindRecord* Dos::dta() { return processes_.empty() ? nullptr : processes_.back().dta; }

void Dos::set_dta(pc::FindRecord* r) {
  host_.step(cost::kDosCall);
  if (!processes_.empty()) processes_.back().dta = r ? r : &processes_.back().default_dta;
}

}  // namespace vpc::dos
