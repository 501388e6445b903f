// EXEC of a DOS program of the folder on the processor: the .COM or MZ image loaded above its
// PSP and environment, the registers as MS-DOS 5 leaves them at the first instruction, and
// DOS's clean-up when it ends.
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/cpu/processor.h"
#include "platform/cpu/rom.h"
#include "platform/machine.h"

namespace vpc {

namespace {

// The mark by which the demo pack's small MZ files stand for the built-in programs.
constexpr std::string_view kBuiltinMark = "ARTPACK-BUILTIN:";

uint16_t word_at(const std::vector<uint8_t>& b, std::size_t at) {
  return at + 1 < b.size() ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
}

void put_word(uint8_t* memory, uint32_t at, uint16_t v) {
  memory[at & 0xFFFFF] = v & 0xFF;
  memory[(at + 1) & 0xFFFFF] = v >> 8;
}

struct Image {
  bool exe = false;
  std::vector<uint8_t> bytes;  // the load module
  uint16_t min_paragraphs = 0, max_paragraphs = 0xFFFF;
  uint16_t ss = 0, sp = 0, cs = 0, ip = 0x100;
  std::vector<std::pair<uint16_t, uint16_t>> relocations;  // offset, segment
};

// The reason a file is not a real-mode program, or empty when it is one.
std::string read_image(const std::string& name, const std::vector<uint8_t>& file, Image& image) {
  const bool mz = file.size() >= 2 && ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
  if (mz && file.size() < 28) return "a damaged EXE header, cut short";
  if (!mz) {
    // DOS would run it as a .COM image; a file that calls itself .EXE without the header is
    // far more likely something else (a script, a damaged download) than a program.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".EXE") == 0) return "an .EXE file without the MZ header";
    if (file.size() > 0xFF00) return "a .COM program larger than a segment";
    image.bytes = file;
    return {};
  }
  image.exe = true;
  const uint16_t last = word_at(file, 2), pages = word_at(file, 4), count = word_at(file, 6);
  const uint16_t header = word_at(file, 8), reloc_at = word_at(file, 0x18);
  if (reloc_at >= 0x40 && file.size() >= 0x40) {
    const uint32_t next = static_cast<uint32_t>(word_at(file, 0x3C) | word_at(file, 0x3E) << 16);
    if (next + 2 <= file.size() && next >= 0x40) {
      const char a = static_cast<char>(file[next]), b = static_cast<char>(file[next + 1]);
      if ((a == 'L' && (b == 'E' || b == 'X')))
        return "a 32-bit program for a DOS extender (LE/LX), which needs protected mode";
      if ((a == 'P' && b == 'E') || (a == 'N' && b == 'E')) return "a Windows program";
    }
  }
  std::size_t size = static_cast<std::size_t>(pages) * 512;
  if (last) size = size - 512 + last;
  size = std::min(size, file.size());
  const std::size_t start = static_cast<std::size_t>(header) * 16;
  if (start > size) return "a damaged EXE header";
  image.bytes.assign(file.begin() + static_cast<long>(start), file.begin() + static_cast<long>(size));
  image.min_paragraphs = word_at(file, 0x0A);
  image.max_paragraphs = word_at(file, 0x0C);
  image.ss = word_at(file, 0x0E);
  image.sp = word_at(file, 0x10);
  image.ip = word_at(file, 0x14);
  image.cs = word_at(file, 0x16);
  for (uint16_t i = 0; i < count; ++i) {
    const std::size_t at = reloc_at + i * 4u;
    if (at + 4 > file.size()) return "a damaged relocation table";
    image.relocations.emplace_back(word_at(file, at), word_at(file, at + 2));
  }
  return {};
}

}  // namespace

std::optional<std::string> Machine::builtin_mark(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  char head[512] = {};
  in.read(head, sizeof head);
  const std::string_view text(head, static_cast<std::size_t>(in.gcount()));
  if (text.size() < 2 || text[0] != 'M' || text[1] != 'Z') return std::nullopt;
  const auto at = text.find(kBuiltinMark);
  if (at == std::string_view::npos) return std::nullopt;
  std::string name;
  for (std::size_t i = at + kBuiltinMark.size(); i < text.size() && text[i] > ' ' && name.size() < 12; ++i) name += text[i];
  return name;
}

std::optional<int> Machine::run_guest(const std::string& name, const std::string& host_path, std::string_view tail) {
  auto cannot_run = [&](const std::string& reason, bool bridge) -> std::optional<int> {
    trace({now_, "cannot_run", {{"program", name}, {"reason", reason}}});
    if (bridge && config_.foreign) {
      if (auto status = config_.foreign(*this, host_path, tail)) {
        child_status_ = static_cast<uint16_t>(*status & 0xFF);
        return status;
      }
    }
    child_status_ = 11;  // invalid format: nothing here can run it
    // A damaged header is DOS's "Error in EXE file"; anything else needs the machine's words.
    if (reason.rfind("a damaged", 0) != 0) exec_failure_ = reason;
    return std::nullopt;
  };
  std::ifstream in(host_path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    child_status_ = 5;
    return std::nullopt;
  }
  Image image;
  if (const std::string reason = read_image(name, file, image); !reason.empty()) {
    return cannot_run(reason, reason.find("protected mode") != std::string::npos);
  }
  // Without the processor nothing here can run it; DOS says so as it does for any such file.
  if (!processor().available()) return cannot_run("the processor library could not start", false);

  // The environment: the parent's strings, then a count of one and the program's own path.
  const Process* parent = process();
  std::vector<uint8_t> env;
  if (parent && parent->guest) {
    const uint16_t seg = static_cast<uint16_t>(memory_.get()[parent->psp * 16u + 0x2C] |
                                               memory_.get()[parent->psp * 16u + 0x2D] << 8);
    const uint8_t* p = memory_.get() + seg * 16u;
    std::size_t n = 0;
    while (n + 1 < 0x8000 && (p[n] || p[n + 1])) ++n;
    env.assign(p, p + n + 1);
  } else {
    for (const auto& [key, value] : environment_) {
      for (char c : key + "=" + value) env.push_back(static_cast<uint8_t>(c));
      env.push_back(0);
    }
  }
  if (env.empty()) env.push_back(0);
  env.push_back(0);
  env.push_back(1);
  env.push_back(0);
  for (char c : "C:\\" + name) env.push_back(static_cast<uint8_t>(c));
  env.push_back(0);
  const uint16_t env_paragraphs = static_cast<uint16_t>((env.size() + 15) / 16);
  const auto env_seg = arena_.allocate(env_paragraphs, 0xFFFF, nullptr);
  if (!env_seg) {
    child_status_ = 8;
    return std::nullopt;
  }

  // The program's block: the largest free one, at most what the header asks for.
  const uint32_t load_paragraphs = static_cast<uint32_t>((image.bytes.size() + 15) / 16);
  const uint32_t need = 0x10 + load_paragraphs + (image.exe ? image.min_paragraphs : 0x10);
  const uint32_t largest = arena_.largest();
  uint32_t want = image.exe ? std::min<uint32_t>(0x10 + load_paragraphs + image.max_paragraphs, 0xFFFF) : 0xFFFF;
  want = std::max(want, need);
  if (largest < need || need > 0xFFFF) {
    arena_.free(*env_seg);
    child_status_ = 8;
    return std::nullopt;
  }
  const uint16_t block = static_cast<uint16_t>(std::min(largest, want));
  const uint16_t psp = *arena_.allocate(block, 0xFFFF, nullptr);
  arena_.set_owner(psp, psp);
  arena_.set_owner(*env_seg, psp);
  {
    char mcb_name[9] = {};
    for (std::size_t i = 0; i < 8 && i < name.size() && name[i] != '.'; ++i) mcb_name[i] = name[i];
    arena_.set_name(psp, mcb_name);
  }
  std::memcpy(memory_.get() + *env_seg * 16u, env.data(), env.size());

  // The PSP.
  uint8_t* p = memory_.get() + psp * 16u;
  std::memset(p, 0, 0x100);
  p[0] = 0xCD;  // INT 20h: where a .COM that returns from its start ends
  p[1] = 0x20;
  put_word(p, 2, static_cast<uint16_t>(psp + block));
  p[5] = 0x9A;  // the CP/M-style far call into DOS
  put_word(p, 6, cpu::stub_offset(0x21));
  put_word(p, 8, cpu::kRomSegment);
  for (int i = 0; i < 3; ++i) {
    const uint32_t v = guest_vector(static_cast<uint8_t>(0x22 + i));
    put_word(p, 0x0A + i * 4, v & 0xFFFF);
    put_word(p, 0x0C + i * 4, static_cast<uint16_t>(v >> 16));
  }
  put_word(p, 0x16, parent && parent->guest ? parent->psp : psp);
  static constexpr uint8_t kHandles[20] = {1, 1, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(p + 0x18, kHandles, sizeof kHandles);
  put_word(p, 0x2C, *env_seg);
  put_word(p, 0x32, 20);
  put_word(p, 0x34, 0x18);
  put_word(p, 0x36, psp);
  put_word(p, 0x40, 0x0005);  // the DOS version a program is told: 5.0
  p[0x50] = 0xCD;
  p[0x51] = 0x21;
  p[0x52] = 0xCB;
  std::memset(p + 0x5C, 0, 0x24);
  std::memset(p + 0x5D, ' ', 11);
  std::memset(p + 0x6D, ' ', 11);
  const std::size_t tail_length = std::min<std::size_t>(tail.size(), 126);
  p[0x80] = static_cast<uint8_t>(tail_length);
  std::memcpy(p + 0x81, tail.data(), tail_length);
  p[0x81 + tail_length] = 0x0D;

  // The image, with its segment fixups.
  const uint16_t load = static_cast<uint16_t>(psp + 0x10);
  std::memcpy(memory_.get() + load * 16u, image.bytes.data(), std::min<std::size_t>(image.bytes.size(), (block - 0x10u) * 16u));
  cpu::Registers r;
  r.ecx = 0x00FF;
  r.edx = psp;
  r.ebp = 0x091C;
  r.ds = r.es = psp;
  r.eflags = 0x0202;
  if (image.exe) {
    for (const auto& [offset, segment] : image.relocations) {
      const uint32_t at = (static_cast<uint32_t>(load + segment) << 4) + offset;
      const uint16_t v = static_cast<uint16_t>(memory_.get()[at & 0xFFFFF] | memory_.get()[(at + 1) & 0xFFFFF] << 8);
      put_word(memory_.get(), at, static_cast<uint16_t>(v + load));
    }
    r.cs = static_cast<uint16_t>(load + image.cs);
    r.eip = image.ip;
    r.ss = static_cast<uint16_t>(load + image.ss);
    r.esp = image.sp;
  } else {
    r.cs = r.ss = psp;
    r.eip = 0x100;
    // The stack at the top of the segment (or of the block), with a zero word on it, so that a
    // RET from the start reaches the INT 20h of the PSP.
    const uint32_t top = std::min<uint32_t>(block * 16u, 0x10000u);
    r.esp = (top - 2) & 0xFFFE;
    put_word(memory_.get(), psp * 16u + r.esp, 0);
  }
  r.esi = r.eip;
  r.edi = r.esp;

  Process child;
  child.name = name;
  child.psp = psp;
  child.guest = true;
  child.block_paragraphs = block;
  child.dta = &child.default_dta;
  child.guest_dta = static_cast<uint32_t>(psp) << 16 | 0x80;
  child.break_vectors = {vectors_[0x22], vectors_[0x23], vectors_[0x24]};
  processes_.push_back(std::move(child));
  processes_.back().dta = &processes_.back().default_dta;
  const int owner = static_cast<int>(processes_.size());

  cpu::Processor& cpu = processor();
  const cpu::Registers parent_registers = cpu.registers();
  const bool saved_if = if_;
  cpu.set_registers(r);
  trace({now_, "start", {{"program", name}, {"cs", int64_t{r.cs}}, {"ip", int64_t{r.eip}}}});
  int status = 0;
  uint8_t how = 0;
  std::optional<cpu::GuestFault> fault;
  try {
    cpu.run();
  } catch (const ProgramExit& e) {
    status = e.status;
  } catch (const cpu::GuestFault& f) {
    fault = f;
  } catch (const MachineHalt&) {
    last_guest_ = GuestRecord{name, cpu.last_address(), std::nullopt};
    throw;
  }
  last_guest_ = GuestRecord{name, cpu.last_address(), std::nullopt};
  Process& done = processes_.back();
  if (fault) {
    trace({now_, "fault", {{"program", name}, {"reason", fault->reason}}});
    if (!fault->protected_mode) {
      for (char c : "\r\n" + name + ": " + fault->reason + ", the program was ended\r\n") console_.write(static_cast<uint8_t>(c));
      status = 255;
    }
  }
  // What DOS does when a program ends: its files closed, its memory freed unless it stays
  // resident, the vectors of its PSP put back.
  fs_.close_all(owner, true);
  if (done.ends_resident) {
    how = 3;
    arena_.resize(psp, std::max<uint16_t>(done.resident, 6), nullptr);
    // Its other blocks stay with it; its environment too, as DOS keeps it.
  } else {
    arena_.free_owned(psp);
  }
  for (int i = 0; i < 3; ++i) {
    const uint16_t off = static_cast<uint16_t>(p[0x0A + i * 4] | p[0x0B + i * 4] << 8);
    const uint16_t seg = static_cast<uint16_t>(p[0x0C + i * 4] | p[0x0D + i * 4] << 8);
    uint8_t* v = memory_.get() + (0x22 + i) * 4;
    put_word(v, 0, off);
    put_word(v, 2, seg);
  }
  vectors_[0x22] = done.break_vectors[0];
  vectors_[0x23] = done.break_vectors[1];
  vectors_[0x24] = done.break_vectors[2];
  processes_.pop_back();
  cpu.set_registers(parent_registers);
  if_ = saved_if;
  if (fault && fault->protected_mode) return cannot_run(fault->reason, true);
  trace({now_, "exit", {{"status", int64_t{status}}}});
  last_guest_->status = status;
  child_status_ = static_cast<uint16_t>(how << 8 | (status & 0xFF));
  return status;
}

}  // namespace vpc

namespace vpc {

int Machine::guest_handle(uint16_t handle) const {
  if (processes_.empty() || handle >= 20) return -1;
  return processes_.back().handles[handle];
}

int Machine::guest_handle_open(int machine_handle) {
  if (processes_.empty()) return -4;
  auto& table = processes_.back().handles;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i] < 0) {
      table[i] = machine_handle;
      if (machine_handle > 4) ++handle_refs_[machine_handle];
      return static_cast<int>(i);
    }
  }
  if (machine_handle > 4 && handle_refs_[machine_handle] == 0) fs_.close(machine_handle);
  return -4;
}

void Machine::guest_handle_set(uint16_t handle, int machine_handle) {
  if (processes_.empty() || handle >= 20) return;
  processes_.back().handles[handle] = machine_handle;
  if (machine_handle > 4) ++handle_refs_[machine_handle];
}

bool Machine::guest_handle_close(uint16_t handle) {
  if (processes_.empty() || handle >= 20) return false;
  int& h = processes_.back().handles[handle];
  if (h < 0) return false;
  if (h > 4 && --handle_refs_[h] <= 0) {
    handle_refs_.erase(h);
    fs_.close(h);
  }
  h = -1;
  return true;
}

void Machine::flush_keys() {
  pending_scan_.reset();
  while (!keys_.empty()) read_key();
}

}  // namespace vpc
