// EXEC of a DOS program of the folder on the processor, in DOS's own steps: the file read, its
// environment, its memory, its PSP, the image loaded and relocated with the registers as MS-DOS 5
// leaves them at the first instruction, the run, and DOS's clean-up when it ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/cpu/processor.h"
#include "platform/cpu/rom.h"
#include "platform/dos/dos.h"
#include "platform/dos/program_image.h"

namespace vpc::dos {

namespace {

// The mark by which the demo pack's small MZ files stand for the built-in programs.
constexpr std::string_view kBuiltinMark = "ARTPACK-BUILTIN:";

void put_word(uint8_t* memory, uint32_t at, uint16_t v) {
  memory[at & 0xFFFFF] = v & 0xFF;
  memory[(at + 1) & 0xFFFFF] = v >> 8;
}

uint16_t get_word(const uint8_t* memory, uint32_t at) {
  return static_cast<uint16_t>(memory[at & 0xFFFFF] | memory[(at + 1) & 0xFFFFF] << 8);
}

}  // namespace

namespace {

// Reads from `fd` until `want` bytes are in `file` or the file ends; false on a read error.
bool read_up_to(int fd, std::vector<uint8_t>& file, std::size_t want) {
  while (file.size() < want) {
    uint8_t chunk[16384];
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, want - file.size()));
    if (n < 0) return false;
    if (n == 0) break;
    file.insert(file.end(), chunk, chunk + n);
  }
  return true;
}

}  // namespace

uint16_t Dos::read_program_file(const std::string& host_path, std::vector<uint8_t>& file) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 5;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 5;  // a folder is not a program
  if (!read_up_to(fd, file, 0x40)) return 5;
  // What EXEC loads, and no more: an MZ's header, relocations and load module (an overlay after
  // them stays on the disk), a .COM image up to a byte past what a segment holds.
  std::size_t want = 0xFF01;
  const bool mz =
      file.size() >= 28 && ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
  if (!mz && st.st_size > 0xFF00) return 8;  // a .COM image fills no more than its segment
  if (mz) {
    auto word = [&](std::size_t at) { return static_cast<std::size_t>(file[at] | file[at + 1] << 8); };
    std::size_t load_end = word(4) * 512;
    if (word(2)) load_end = load_end >= 512 ? load_end - 512 + word(2) : static_cast<std::size_t>(st.st_size);
    const std::size_t header = word(8) * 16;
    if (load_end > header && load_end - header > kTotalParagraphs * 16u) return 8;  // more than memory holds
    std::size_t new_header = 0;
    if (file.size() >= 0x40 && word(0x18) >= 0x40) new_header = word(0x3C) | word(0x3E) << 16;
    want = std::max({load_end, word(0x18) + word(6) * 4, new_header + 2});
    want = std::min<std::size_t>(want, kMemoryBytes);
  }
  if (!read_up_to(fd, file, want)) return 5;
  return 0;
}

uint16_t Dos::load_overlay(std::string_view path, uint16_t segment, uint16_t relocation) {
  const auto host_path = fs_.host_path(path);
  if (!host_path) return 2;
  std::vector<uint8_t> file;
  if (const uint16_t error = read_program_file(*host_path, file)) return error;
  Image image;
  if (!read_image(file, image).empty()) return 11;
  uint8_t* memory = host_.memory();
  const uint32_t at = static_cast<uint32_t>(segment) * 16u;
  // Where the program says, as DOS does, but no further than the first megabyte.
  const std::size_t room = at < kMemoryBytes ? kMemoryBytes - at : 0;
  if (!image.bytes.empty()) std::memcpy(memory + at, image.bytes.data(), std::min(image.bytes.size(), room));
  for (const auto& [offset, seg] : image.relocations) {
    const uint32_t word = (static_cast<uint32_t>(static_cast<uint16_t>(segment + seg)) << 4) + offset;
    if (word + 1 < kMemoryBytes)
      put_word(memory, word, static_cast<uint16_t>(get_word(memory, word) + relocation));
  }
  return 0;
}

struct Dos::GuestEnd {
  int owner = 0;  // the depth its files were opened at
  int status = 0;
  bool resident = false;
  std::optional<cpu::GuestFault> fault;
};

std::optional<std::string> Dos::builtin_mark(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  char head[512] = {};
  in.read(head, sizeof head);
  const std::string_view text(head, static_cast<std::size_t>(in.gcount()));
  if (text.size() < 2 || text[0] != 'M' || text[1] != 'Z') return std::nullopt;
  const auto at = text.find(kBuiltinMark);
  if (at == std::string_view::npos) return std::nullopt;
  std::string name;
  for (std::size_t i = at + kBuiltinMark.size(); i < text.size() && text[i] > ' ' && name.size() < 12; ++i)
    name += text[i];
  return name;
}

std::optional<int> Dos::cannot_run(const GuestStart& start, const std::string& reason, bool bridge) {
  host_.trace({host_.now(), "cannot_run", {{"program", start.name}, {"reason", reason}}});
  if (bridge) {
    if (auto status = host_.run_foreign(start.host_path, start.tail)) {
      child_status_ = static_cast<uint16_t>(*status & 0xFF);
      return status;
    }
  }
  child_status_ = 11;  // invalid format: nothing here can run it
  // A damaged header is DOS's "Error in EXE file"; anything else needs the machine's words.
  if (reason.rfind("a damaged", 0) != 0) exec_failure_ = reason;
  return std::nullopt;
}

std::vector<uint8_t> Dos::environment_for(const std::string& name) {
  // The parent's strings, then a count of one and the program's own path.
  const Process* parent = process();
  const uint8_t* memory = host_.memory();
  std::vector<uint8_t> env;
  if (parent && parent->guest) {
    const uint16_t seg = get_word(memory, parent->psp * 16u + 0x2C);
    // The parent's PSP says where its strings are; they end at two zeros, within 32 KB.
    const uint32_t at = seg * 16u;
    auto byte = [&](std::size_t i) { return host_.read_guest(at + static_cast<uint32_t>(i)); };
    std::size_t n = 0;
    while (n + 1 < 0x8000 && (byte(n) || byte(n + 1))) ++n;
    for (std::size_t i = 0; i <= n; ++i) env.push_back(byte(i));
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
  return env;
}

bool Dos::place_guest(GuestStart& start, const Image& image) {
  const std::vector<uint8_t> env = environment_for(start.dos_path);
  const auto env_seg = arena_.allocate(static_cast<uint16_t>((env.size() + 15) / 16), 0xFFFF, nullptr);
  if (!env_seg) return false;
  // The program's block: the largest free one, at most what the header asks for.
  const uint32_t load_paragraphs = static_cast<uint32_t>((image.bytes.size() + 15) / 16);
  const uint32_t need = 0x10 + load_paragraphs + (image.exe ? image.min_paragraphs : 0x10);
  const uint32_t largest = arena_.largest();
  uint32_t want =
      image.exe ? std::min<uint32_t>(0x10 + load_paragraphs + image.max_paragraphs, 0xFFFF) : 0xFFFF;
  want = std::max(want, need);
  if (largest < need || need > 0xFFFF) {
    arena_.free(*env_seg);
    return false;
  }
  start.block = static_cast<uint16_t>(std::min(largest, want));
  start.psp = *arena_.allocate(start.block, 0xFFFF, nullptr);
  start.environment = *env_seg;
  arena_.set_owner(start.psp, start.psp);
  arena_.set_owner(*env_seg, start.psp);
  char mcb_name[9] = {};
  for (std::size_t i = 0; i < 8 && i < start.name.size() && start.name[i] != '.'; ++i)
    mcb_name[i] = start.name[i];
  arena_.set_name(start.psp, mcb_name);
  std::memcpy(host_.memory() + *env_seg * 16u, env.data(), env.size());
  return true;
}

void Dos::build_psp(const GuestStart& start) {
  const Process* parent = process();
  const uint16_t psp = start.psp;
  uint8_t* p = host_.memory() + psp * 16u;
  std::memset(p, 0, 0x100);
  p[0] = 0xCD;  // INT 20h: where a .COM that returns from its start ends
  p[1] = 0x20;
  put_word(p, 2, static_cast<uint16_t>(psp + start.block));
  p[5] = 0x9A;  // the CP/M-style far call into DOS
  put_word(p, 6, cpu::stub_offset(0x21));
  put_word(p, 8, cpu::kRomSegment);
  for (int i = 0; i < 3; ++i) {
    const uint32_t v = host_.guest_vector(static_cast<uint8_t>(0x22 + i));
    put_word(p, 0x0A + i * 4, v & 0xFFFF);
    put_word(p, 0x0C + i * 4, static_cast<uint16_t>(v >> 16));
  }
  put_word(p, 0x16, parent && parent->guest ? parent->psp : psp);
  static constexpr uint8_t kHandles[20] = {1,    1,    1,    0,    2,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(p + 0x18, kHandles, sizeof kHandles);
  put_word(p, 0x2C, start.environment);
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
  const std::size_t tail_length = std::min<std::size_t>(start.tail.size(), 126);
  p[0x80] = static_cast<uint8_t>(tail_length);
  std::memcpy(p + 0x81, start.tail.data(), tail_length);
  p[0x81 + tail_length] = 0x0D;
}

cpu::Registers Dos::load_image(const GuestStart& start, const Image& image) {
  uint8_t* memory = host_.memory();
  const uint16_t psp = start.psp;
  const uint16_t load = static_cast<uint16_t>(psp + 0x10);
  if (!image.bytes.empty())  // an empty .COM file has no bytes to copy
    std::memcpy(memory + load * 16u, image.bytes.data(),
                std::min<std::size_t>(image.bytes.size(), (start.block - 0x10u) * 16u));
  cpu::Registers r;
  r.ecx = 0x00FF;
  r.edx = psp;
  r.ebp = 0x091C;
  r.ds = r.es = psp;
  r.eflags = 0x0202;
  if (image.exe) {
    for (const auto& [offset, segment] : image.relocations) {
      const uint32_t at = (static_cast<uint32_t>(load + segment) << 4) + offset;
      put_word(memory, at, static_cast<uint16_t>(get_word(memory, at) + load));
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
    const uint32_t top = std::min<uint32_t>(start.block * 16u, 0x10000u);
    r.esp = (top - 2) & 0xFFFE;
    put_word(memory, psp * 16u + r.esp, 0);
  }
  r.esi = r.eip;
  r.edi = r.esp;
  return r;
}

Dos::GuestEnd Dos::run_on_processor(const GuestStart& start, const cpu::Registers& registers) {
  Process child;
  child.name = start.name;
  child.psp = start.psp;
  child.guest = true;
  child.block_paragraphs = start.block;
  child.guest_dta = static_cast<uint32_t>(start.psp) << 16 | 0x80;
  child.reported_psp = start.psp;
  child.break_vectors = host_.break_vectors();
  processes_.push_back(std::move(child));
  processes_.back().dta = &processes_.back().default_dta;

  cpu::Processor& cpu = host_.processor();
  const cpu::Registers parent_registers = cpu.registers();
  const bool saved_if = host_.flow().interrupts;
  cpu.set_registers(registers);
  host_.trace({host_.now(),
               "start",
               {{"program", start.name}, {"cs", int64_t{registers.cs}}, {"ip", int64_t{registers.eip}}}});
  GuestEnd end;
  end.owner = handle_owner();
  try {
    cpu.run();
  } catch (const ProgramExit& e) {
    end.status = e.status;
  } catch (const cpu::GuestFault& f) {
    end.fault = f;
  } catch (const MachineHalt&) {
    last_guest_ = GuestRecord{start.name, cpu.last_address(), std::nullopt};
    throw;
  }
  last_guest_ = GuestRecord{start.name, cpu.last_address(), std::nullopt};
  cpu.leave_protected_mode();
  end_guest(start, end);
  cpu.set_registers(parent_registers);
  host_.set_flow({saved_if, host_.flow().guest_active});
  return end;
}

void Dos::end_guest(const GuestStart& start, GuestEnd& end) {
  if (end.fault) {
    host_.trace({host_.now(), "fault", {{"program", start.name}, {"reason", end.fault->reason}}});
    if (!end.fault->protected_mode) {
      for (char c : "\r\n" + start.name + ": " + end.fault->reason + ", the program was ended\r\n")
        host_.console_write(static_cast<uint8_t>(c));
      end.status = 255;
    }
  }
  // What DOS does when a program ends: its files closed, its memory freed unless it stays
  // resident, the vectors of its PSP put back.
  Process& done = processes_.back();
  fs_.close_all(end.owner, true);
  if (!arena_.intact()) halt_memory_destroyed();
  if (done.ends_resident) {
    end.resident = true;
    arena_.resize(start.psp, std::max<uint16_t>(done.resident, 6), nullptr);
    // Its other blocks stay with it; its environment too, as DOS keeps it.
  } else {
    arena_.free_owned(start.psp);
  }
  const uint8_t* p = host_.memory() + start.psp * 16u;
  for (int i = 0; i < 3; ++i) {
    const uint16_t off = get_word(p, 0x0A + i * 4u);
    const uint16_t seg = get_word(p, 0x0C + i * 4u);
    uint8_t* v = host_.memory() + (0x22 + i) * 4;
    put_word(v, 0, off);
    put_word(v, 2, seg);
  }
  host_.set_break_vectors(done.break_vectors);
  processes_.pop_back();
}

std::optional<int> Dos::run_guest(const std::string& name, const std::string& host_path,
                                  std::string_view tail, const std::string& dos_path) {
  GuestStart start{name, host_path, tail, dos_path};
  std::vector<uint8_t> file;
  if (const uint16_t error = read_program_file(host_path, file)) {
    child_status_ = error;
    return std::nullopt;
  }
  Image image;
  if (const std::string reason = read_image(file, image); !reason.empty())
    return cannot_run(start, reason, reason.find("protected mode") != std::string::npos);
  // Without the processor nothing here can run it; DOS says so as it does for any such file.
  if (!host_.processor().available())
    return cannot_run(start, "the processor library could not start", false);
  if (!arena_.intact()) {
    child_status_ = 7;
    return std::nullopt;
  }
  if (!place_guest(start, image)) {
    child_status_ = 8;
    return std::nullopt;
  }
  build_psp(start);
  const cpu::Registers registers = load_image(start, image);
  const GuestEnd end = run_on_processor(start, registers);
  if (end.fault && end.fault->protected_mode) return cannot_run(start, end.fault->reason, true);
  host_.trace({host_.now(), "exit", {{"status", int64_t{end.status}}}});
  last_guest_->status = end.status;
  child_status_ = static_cast<uint16_t>((end.resident ? 3 : 0) << 8 | (end.status & 0xFF));
  return end.status;
}

}  // namespace vpc::dos
