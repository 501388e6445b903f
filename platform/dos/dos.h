// DOS: the processes with their PSPs, environment and handles, the memory arena, the files of
// the pack's folder, the DTA and exit statuses, and INT 21h. The built-in programs reach it
// through pc.h, the DOS programs on the processor through their INT 21h; both meet the same
// processes, files and memory. The machine owns it and serves it through dos::Host.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cpu/registers.h"
#include "platform/dos/arena.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/host.h"
#include "platform/dos/xms.h"
#include "platform/pc.h"
#include "platform/program.h"
#include "platform/run_state.h"

namespace vpc::dos {

struct Image;

class Dos {
 public:
  static constexpr uint16_t kTotalParagraphs = 0x9800;                    // what DOS leaves of 640 KB
  static constexpr uint16_t kFirstBlock = 0xA000 - kTotalParagraphs - 1;  // the first arena header
  static constexpr int kJobHandles = 20;

  Dos(Host& host, std::string dir, bool comspec, const std::vector<ProgramEntry>& programs,
      uint64_t disk_bytes);
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  Host& host() { return host_; }
  Arena& arena() { return arena_; }
  DosFs& fs() { return fs_; }
  std::map<std::string, std::string>& environment() { return environment_; }
  Xms& xms() { return xms_; }

  struct Process {
    const ProgramEntry* program = nullptr;
    std::string name;        // the program's DOS file name
    uint16_t psp = 0;        // its memory block (for a DOS program, its PSP)
    bool guest = false;      // a DOS program on the processor
    uint32_t guest_dta = 0;  // the guest's disk transfer area, segment << 16 | offset
    uint16_t resident = 0;   // paragraphs it keeps when it ends resident (31h, INT 27h)
    bool ends_resident = false;
    uint16_t reported_psp = 0;  // what 51h/62h answer (50h sets it)
    // The program's handles (its job file table): the system's handle each stands for, or -1.
    std::array<int, kJobHandles> handles{0,  1,  2,  3,  4,  -1, -1, -1, -1, -1,
                                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    uint16_t block_paragraphs = 0;
    pc::FindRecord* dta = nullptr;
    pc::FindRecord default_dta{};
    bool stdin_eof = false;
    std::vector<int> fcb_files;  // the system handles of its open FCBs, -1 for a free slot
    // Its own redirection of standard input and output; unset, what its parent has.
    std::array<std::optional<int>, 2> standard{};
    Host::BreakVectors break_vectors{};  // 22h-24h, put back at exit as DOS does
    RunState state;                      // what the program keeps while it runs (platform/run_state.h)
  };
  Process* process() { return processes_.empty() ? nullptr : &processes_.back(); }
  std::deque<Process>& processes() { return processes_; }
  const std::string& running_program() const;
  const std::string& first_program() const { return first_program_; }
  // Where system handles are owned: the depth of the running process.
  int handle_owner() const { return static_cast<int>(processes_.size()); }

  // ---- programs ----
  const ProgramEntry* find_program(std::string_view name) const;
  // The first program after power-on; its status.
  int run_first(const ProgramEntry& entry, std::string_view tail);
  // The machine stopped: every process is dropped where it stands, its files being created lost.
  void abandon_all();
  bool exec(std::string_view path, const uint8_t* tail);   // 4B00h
  [[noreturn]] void exit_program(uint8_t status);          // 4Ch
  uint16_t child_status() const { return child_status_; }  // 4Dh
  // The machine's own reason the last EXEC did not start its program, where DOS has no words.
  const std::string& exec_failure() const { return exec_failure_; }
  // The last DOS program that ran on the processor: its name, where it stopped (segment << 16 |
  // offset) and its exit status (none while it still runs, or when it was cut off).
  struct GuestRecord {
    std::string program;
    uint32_t address = 0;
    std::optional<int> status;
  };
  const std::optional<GuestRecord>& last_guest() const { return last_guest_; }

  // ---- memory of the built-in programs (48h, 49h, 4Ah) ----
  bool resize_memory(uint16_t paragraphs);
  bool allocate(uint16_t paragraphs, uint16_t* segment);
  void free_memory(uint16_t segment);
  pc::FindRecord* dta();
  void set_dta(pc::FindRecord* r);
  bool verify = false;            // DOS's verify-after-write switch (2Eh/54h); nothing acts on it
  bool flushed_for_read = false;  // 0Ch flushed and its read waits for a key

  // ---- the job file table of the running DOS program ----
  int job_handle(uint16_t handle) const;   // the system handle, or -1
  int open_job_handle(int system_handle);  // the new handle, or -4 (too many open files)
  bool close_job_handle(uint16_t handle);
  void set_job_handle(uint16_t handle, int system_handle);

  // ---- standard input (0) and output (1) ----
  // The console, the null device or an open file of the folder, as the interpreter's < and >
  // left them for the running program and its children.
  int standard_handle(int which) const;
  // Points standard input or output of the running program (and of the programs it starts) at
  // `target`; returns where it pointed before, to be given back.
  int redirect_standard(int which, int target);
  // Standard output and input as programs reach them through handles 1 and 0; no time passes.
  int write_stdout(const uint8_t* data, int count);
  int read_stdin(uint8_t* buffer, int count);
  int stdin_getc();  // text mode: CR dropped, Ctrl+Z the end for good

  // ---- files on system handles, as 3Ch and 3Fh serve both kinds of program ----
  // System handles 0-4 are the standard devices and kNulDevice the null device; the rest are
  // the folder's open files.
  static constexpr int kNulDevice = 255;
  static bool is_device_handle(int handle) { return (handle >= 0 && handle <= 4) || handle == kNulDevice; }
  // 3Dh as both kinds of program make it: a file of the folder opened for reading (0), writing
  // (1) or both (2), or for a DOS program a device's handle for a device's name (the built-in
  // interpreter takes NUL and CON for its < and > itself, and shows no device with TYPE).
  int open_file(std::string_view name, uint8_t mode, bool devices);
  int create_file(std::string_view name);  // a handle, or minus the DOS error
  int read_handle(int system_handle, uint8_t* buffer, int count);

  // ---- the interrupts DOS serves for programs on the processor ----
  cpu::ServiceResult int21(cpu::Registers& r);
  cpu::ServiceResult divide_error(cpu::Registers& r);  // INT 00h as DOS leaves it
  cpu::ServiceResult terminate(cpu::Registers& r);     // INT 20h
  cpu::ServiceResult resident(cpu::Registers& r);      // INT 27h
  cpu::ServiceResult multiplex(cpu::Registers& r);     // INT 2Fh
  // A program ended over a memory arena it destroyed: DOS cannot go on, and says so.
  [[noreturn]] void halt_memory_destroyed();
  // A service nobody here provides: traced once per vector and function, carry and AX=1.
  void unknown(cpu::Registers& r, uint8_t vector, uint16_t function);

 private:
  int run_process(const ProgramEntry& entry, std::string_view tail);
  void end_process(int owner);
  // A DOS program of the folder on the processor; nullopt (child_status_ set) when it cannot run.
  // `dos_path` is its place from the root ("M\\PLAY.EXE"), which its environment ends with.
  std::optional<int> run_guest(const std::string& name, const std::string& host_path, std::string_view tail,
                               const std::string& dos_path);
  // The steps of running one, in order.
  struct GuestStart {
    const std::string& name;
    const std::string& host_path;
    std::string_view tail;
    const std::string& dos_path;
    uint16_t psp = 0, block = 0, environment = 0;
  };
  struct GuestEnd;
  // The part of a program's file EXEC loads; 0, or the DOS error (5, or 8 when too large).
  static uint16_t read_program_file(const std::string& host_path, std::vector<uint8_t>& file);

 public:
  // EXEC's load overlay (4B03h): the program's load module at `segment`, an .EXE's relocations
  // moved by `relocation`; nothing runs. 0, or the DOS error.
  uint16_t load_overlay(std::string_view path, uint16_t segment, uint16_t relocation);

 private:
  static constexpr uint32_t kMemoryBytes = 0x100000;
  std::optional<int> cannot_run(const GuestStart& start, const std::string& reason, bool bridge);
  std::vector<uint8_t> environment_for(const std::string& name);
  bool place_guest(GuestStart& start, const Image& image);  // its environment and block
  void build_psp(const GuestStart& start);
  cpu::Registers load_image(const GuestStart& start, const Image& image);
  GuestEnd run_on_processor(const GuestStart& start, const cpu::Registers& registers);
  void end_guest(const GuestStart& start, GuestEnd& end);
  // The built-in program a file stands for, by the mark in its header.
  static std::optional<std::string> builtin_mark(const std::string& host_path);

  Host& host_;
  const std::vector<ProgramEntry>& programs_;
  Arena arena_;
  DosFs fs_;
  std::map<std::string, std::string> environment_;
  std::deque<Process> processes_;
  std::string first_program_;
  uint16_t child_status_ = 0;
  std::string exec_failure_;
  std::optional<GuestRecord> last_guest_;
  std::map<int, int> handle_refs_;   // the guests' handles on each open file
  std::set<uint32_t> unknown_seen_;  // vector << 16 | function, traced once
  Xms xms_{host_};
};

// The DOS of the machine the calling program runs on.
Dos& current_dos();

}  // namespace vpc::dos
