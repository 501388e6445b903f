// The INT 21h services as DOS programs on the processor call them, one function a service,
// grouped by what they serve; dos/int21_table.cpp gives each its function number. Shared here:
// how a service reaches the buffers the guest passes in its registers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/cpu/registers.h"
#include "platform/dos/dos.h"

namespace vpc::dos {

using cpu::Registers;
using cpu::ServiceResult;
using Service = ServiceResult (*)(Dos&, Registers&);
constexpr ServiceResult kDone = ServiceResult::done;
constexpr uint32_t kMemoryBytes = 0x100000;

// A buffer the guest passes is reached a byte at a time through dos::Host, so that it wraps at
// 1 MB and reaches the video card's memory as the program's own moves would.
inline uint32_t linear(uint16_t segment, uint32_t offset) {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}
inline uint8_t peek(Dos& d, uint16_t segment, uint32_t offset) {
  return d.host().read_guest(linear(segment, offset));
}
inline void poke(Dos& d, uint16_t segment, uint32_t offset, uint8_t v) {
  d.host().write_guest(linear(segment, offset), v);
}
inline uint16_t peek16(Dos& d, uint16_t segment, uint32_t offset) {
  return static_cast<uint16_t>(peek(d, segment, offset) | peek(d, segment, offset + 1) << 8);
}
void copy_from_guest(Dos& d, uint16_t segment, uint32_t offset, uint8_t* out, std::size_t n);
void copy_to_guest(Dos& d, uint16_t segment, uint32_t offset, const uint8_t* in, std::size_t n);

std::string asciiz(Dos& d, uint16_t segment, uint16_t offset, std::size_t max = 128);
// A name as a program passes it: a drive, the root or the current folder in front are the
// folder itself; any other folder is not there.
std::optional<std::string> folder_name(std::string path);
inline std::optional<std::string> name_at(Dos& d, uint16_t segment, uint16_t offset) {
  return folder_name(asciiz(d, segment, offset));
}

inline void put16(uint8_t* p, uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = v >> 8;
}

// The running program's job handle in BX as a system handle; an invalid one fails the call with
// error 6 and gives nullopt.
std::optional<int> handle_in_bx(Dos& d, Registers& r);
inline bool is_device(int handle) { return Dos::is_device_handle(handle); }

// Services, by group; the numbers are in the table.
namespace console {
ServiceResult read_key_echo(Dos&, Registers&);
ServiceResult write_char(Dos&, Registers&);
ServiceResult direct_io(Dos&, Registers&);
ServiceResult write_string(Dos&, Registers&);
ServiceResult read_line(Dos&, Registers&);
ServiceResult input_status(Dos&, Registers&);
ServiceResult flush_and_read(Dos&, Registers&);
}  // namespace console

namespace files {
ServiceResult create(Dos&, Registers&);
ServiceResult open(Dos&, Registers&);
ServiceResult close(Dos&, Registers&);
ServiceResult read(Dos&, Registers&);
ServiceResult write(Dos&, Registers&);
ServiceResult remove(Dos&, Registers&);
ServiceResult seek(Dos&, Registers&);
ServiceResult attributes(Dos&, Registers&);
ServiceResult ioctl(Dos&, Registers&);
ServiceResult duplicate(Dos&, Registers&);
ServiceResult force_duplicate(Dos&, Registers&);
ServiceResult find_first(Dos&, Registers&);
ServiceResult find_next(Dos&, Registers&);
ServiceResult rename(Dos&, Registers&);
ServiceResult file_time(Dos&, Registers&);
ServiceResult parse_name(Dos&, Registers&);
ServiceResult fcb_open(Dos&, Registers&);
ServiceResult fcb_close(Dos&, Registers&);
ServiceResult fcb_delete(Dos&, Registers&);
ServiceResult fcb_read(Dos&, Registers&);
ServiceResult fcb_write(Dos&, Registers&);
ServiceResult fcb_create(Dos&, Registers&);
ServiceResult fcb_random_read(Dos&, Registers&);
ServiceResult fcb_random_write(Dos&, Registers&);
ServiceResult fcb_size(Dos&, Registers&);
ServiceResult fcb_find_first(Dos&, Registers&);
ServiceResult fcb_find_next(Dos&, Registers&);
ServiceResult fcb_rename(Dos&, Registers&);
ServiceResult set_dta(Dos&, Registers&);
ServiceResult get_dta(Dos&, Registers&);
}  // namespace files

namespace settings {
ServiceResult reset_disk(Dos&, Registers&);
ServiceResult select_drive(Dos&, Registers&);
ServiceResult current_drive(Dos&, Registers&);
ServiceResult set_vector(Dos&, Registers&);
ServiceResult get_vector(Dos&, Registers&);
ServiceResult get_date(Dos&, Registers&);
ServiceResult set_date(Dos&, Registers&);
ServiceResult get_time(Dos&, Registers&);
ServiceResult set_time(Dos&, Registers&);
ServiceResult set_verify(Dos&, Registers&);
ServiceResult get_verify(Dos&, Registers&);
ServiceResult version(Dos&, Registers&);
ServiceResult break_flag(Dos&, Registers&);
ServiceResult free_space(Dos&, Registers&);
ServiceResult switch_char(Dos&, Registers&);
ServiceResult country(Dos&, Registers&);
ServiceResult make_dir(Dos&, Registers&);
ServiceResult remove_dir(Dos&, Registers&);
ServiceResult change_dir(Dos&, Registers&);
ServiceResult current_dir(Dos&, Registers&);
ServiceResult allocation_strategy(Dos&, Registers&);
ServiceResult extended_error(Dos&, Registers&);
ServiceResult code_page(Dos&, Registers&);
}  // namespace settings

namespace system {
ServiceResult indos_address(Dos&, Registers&);
ServiceResult list_of_lists(Dos&, Registers&);
ServiceResult server(Dos&, Registers&);
ServiceResult temporary_file(Dos&, Registers&);
}  // namespace system

namespace process {
ServiceResult allocate(Dos&, Registers&);
ServiceResult free(Dos&, Registers&);
ServiceResult resize(Dos&, Registers&);
ServiceResult exec(Dos&, Registers&);
ServiceResult exit(Dos&, Registers&);
ServiceResult keep(Dos&, Registers&);
ServiceResult child_status(Dos&, Registers&);
ServiceResult set_psp(Dos&, Registers&);
ServiceResult get_psp(Dos&, Registers&);
}  // namespace process

}  // namespace vpc::dos
