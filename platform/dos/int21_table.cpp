// INT 21h: one line a service. A service DOS has and a guest may call gets its line here and
// its function in the file of its group (int21_console, int21_files, int21_fcb*, int21_settings,
// int21_process); what has no line is an unknown service, traced once.
#include <array>
#include <cstdio>

#include "platform/cpu/processor.h"
#include "platform/cpu/rom.h"
#include "platform/dos/int21.h"

namespace vpc::dos {

namespace {

// A row ties the value a guest passes in AH to the function that serves it. by_function copies run
// into the slot that function names; name stays behind as the description of the row.
struct Line {
  uint8_t function;
  const char* name;
  Service run;
};

// Several numbers may share one function, as 01h, 07h and 08h share read_key_echo, and 3Ch and 5Bh
// share create. The shared function receives the registers, so AH is there to tell the calls
// apart.
constexpr Line kServices[] = {
    {0x01, "read key with echo", console::read_key_echo},
    {0x02, "write character", console::write_char},
    {0x06, "direct console input and output", console::direct_io},
    {0x07, "read key, no echo, no Ctrl-C check", console::read_key_echo},
    {0x08, "read key, no echo", console::read_key_echo},
    {0x09, "write $-terminated string", console::write_string},
    {0x0A, "read line into buffer", console::read_line},
    {0x0B, "input status", console::input_status},
    {0x0C, "flush input, then read", console::flush_and_read},
    {0x0D, "reset disk", settings::reset_disk},
    {0x0E, "select drive", settings::select_drive},
    {0x0F, "open through an FCB", files::fcb_open},
    {0x10, "close an FCB", files::fcb_close},
    {0x11, "find first through an FCB", files::fcb_find_first},
    {0x12, "find next through an FCB", files::fcb_find_next},
    {0x13, "delete through an FCB", files::fcb_delete},
    {0x14, "sequential read through an FCB", files::fcb_read},
    {0x15, "sequential write through an FCB", files::fcb_write},
    {0x16, "create through an FCB", files::fcb_create},
    {0x17, "rename through an FCB", files::fcb_rename},
    {0x19, "current drive", settings::current_drive},
    {0x1A, "set DTA", files::set_dta},
    {0x21, "random read through an FCB", files::fcb_random_read},
    {0x22, "random write through an FCB", files::fcb_random_write},
    {0x23, "file size through an FCB", files::fcb_size},
    {0x25, "set vector", settings::set_vector},
    {0x29, "parse file name into FCB", files::parse_name},
    {0x2A, "get date", settings::get_date},
    {0x2B, "set date", settings::set_date},
    {0x2C, "get time", settings::get_time},
    {0x2D, "set time", settings::set_time},
    {0x2E, "set verify", settings::set_verify},
    {0x2F, "get DTA", files::get_dta},
    {0x30, "version", settings::version},
    {0x31, "keep program resident", process::keep},
    {0x33, "Ctrl-Break check and boot drive", settings::break_flag},
    {0x34, "InDOS flag address", system::indos_address},
    {0x35, "get vector", settings::get_vector},
    {0x36, "free disk space", settings::free_space},
    {0x37, "switch character", settings::switch_char},
    {0x38, "country information", settings::country},
    {0x39, "make directory", settings::make_dir},
    {0x3A, "remove directory", settings::remove_dir},
    {0x3B, "change directory", settings::change_dir},
    {0x3C, "create", files::create},
    {0x3D, "open", files::open},
    {0x3E, "close", files::close},
    {0x3F, "read", files::read},
    {0x40, "write", files::write},
    {0x41, "delete", files::remove},
    {0x42, "seek", files::seek},
    {0x43, "file attributes", files::attributes},
    {0x44, "device control (IOCTL)", files::ioctl},
    {0x45, "duplicate handle", files::duplicate},
    {0x46, "force duplicate handle", files::force_duplicate},
    {0x47, "current directory", settings::current_dir},
    {0x48, "allocate memory", process::allocate},
    {0x49, "free memory", process::free},
    {0x4A, "resize memory block", process::resize},
    {0x4B, "exec", process::exec},
    {0x4C, "exit", process::exit},
    {0x4D, "child's exit status", process::child_status},
    {0x4E, "find first", files::find_first},
    {0x4F, "find next", files::find_next},
    {0x50, "set PSP", process::set_psp},
    {0x51, "get PSP", process::get_psp},
    {0x52, "list of lists", system::list_of_lists},
    {0x54, "get verify", settings::get_verify},
    {0x56, "rename", files::rename},
    {0x57, "file date and time", files::file_time},
    {0x58, "allocation strategy", settings::allocation_strategy},
    {0x59, "extended error", settings::extended_error},
    {0x5A, "create temporary file", system::temporary_file},
    {0x5B, "create new", files::create},
    {0x5D, "server call, swappable data area", system::server},
    {0x62, "get PSP", process::get_psp},
    {0x66, "code page", settings::code_page},
};

// Spreads the rows over an array indexed by AH, so that a call takes one lookup instead of a
// search. Value initialisation leaves the slots without a row empty, which is what int21 tests
// for. If two rows had the same number, the later one would win silently.
constexpr std::array<Service, 256> by_function() {
  std::array<Service, 256> table{};
  for (const Line& line : kServices) table[line.function] = line.run;
  return table;
}
// Being constexpr, the array is complete before any code runs, and a row whose run is not a
// constant expression does not compile.
constexpr std::array<Service, 256> kByFunction = by_function();

}  // namespace

ServiceResult Dos::int21(Registers& r) {
  host_.step(cost::kDosCall);
  // Cleared before the service runs, so a service that leaves carry alone reports success.
  // Clearing it afterwards would wipe out a failure.
  r.set_carry(false);
  // AH is eight bits and the array has 256 slots, so no guest value can index past the end.
  if (const Service s = kByFunction[r.ah()]) return s(*this, r);
  unknown(r, 0x21, r.ah());
  return kDone;
}

// Fails the call each time but traces a given vector and function once, so a program that polls a
// missing service does not flood the trace.
void Dos::unknown(Registers& r, uint8_t vector, uint16_t function) {
  // The key holds the vector above the 16-bit function: vector 21h with function 5Fh gives
  // 21005Fh. insert reports true in second just for a key not seen before.
  if (unknown_seen_.insert(static_cast<uint32_t>(vector) << 16 | function).second) {
    char name[16];
    std::snprintf(name, sizeof name, "%02Xh", function);
    host_.trace(
        {host_.now(),
         "unknown_service",
         {{"vector", int64_t{vector}}, {"function", std::string(name)}, {"program", running_program()}}});
  }
  r.fail(1);
}

// Prints the message, records the fault and ends the running program. The trace has to come before
// exit_program, since nothing after that call is reached.
ServiceResult Dos::divide_error(Registers&) {
  for (char c : std::string_view("\r\nDivide overflow\r\n")) host_.console_write(static_cast<uint8_t>(c));
  host_.trace(
      {host_.now(), "fault", {{"program", running_program()}, {"reason", std::string("divide overflow")}}});
  // No return statement follows, so this function relies on exit_program not coming back.
  // terminate and resident rely on it too.
  exit_program(0);
}

ServiceResult Dos::terminate(Registers&) { exit_program(0); }

// Ends the program but marks its process to stay in memory. Both fields must be set before
// exit_program; with no current process the call is a plain exit.
ServiceResult Dos::resident(Registers& r) {
  if (auto* p = process()) {
    p->ends_resident = true;
    // DX counts bytes, rounded up to 16-byte paragraphs: 0101h bytes become 11h paragraphs. The
    // largest DX, FFFFh, gives 1000h, which still fits 16 bits.
    p->resident = static_cast<uint16_t>((r.dx() + 15u) / 16u);
  }
  exit_program(0);
}

// AH 43h is offered to the XMS driver first, and the tests below see it just when the driver
// declines.
ServiceResult Dos::multiplex(Registers& r) {
  // 1687h, the DPMI host's entry: none is installed, AX stays non-zero. The extenders bring their
  // own protected-mode host and run it over XMS and the A20 gate.
  if (r.ah() == 0x43 && xms_.multiplex(r, cpu::kRomSegment, cpu::kXmsEntry)) return kDone;
  // Nothing else is installed: Windows, the print spooler and the rest answer 0.
  if (r.ax() == 0x4300 || r.ax() == 0x1600 || r.ah() == 0x01 || r.ah() == 0x11) r.set_al(0);
  // A request matched by no test returns with its registers as the guest set them, without failing
  // or being traced as unknown.
  return kDone;
}

}  // namespace vpc::dos
