// INT 21h file services through file control blocks (0Fh-17h, 21h-24h): the CP/M-style calls
// older programs open, read and write files with. They answer in AL: 0 done, FFh failed (no such
// file, no room), and for reads 1 at the end of the file and 3 for a last, partial record.
#include <cstring>

#include "platform/dos/int21.h"

namespace vpc::dos::files {

namespace {

// Where the FCB at DS:DX starts: an extended one (FFh first) has seven bytes before it.
uint32_t fcb_offset(Dos& d, Registers& r) { return r.dx() + (peek(d, r.ds, r.dx()) == 0xFF ? 7u : 0u); }

// Its 8.3 name as DOS names files: "NAME.EXT", blanks dropped, in the current directory of its
// drive; empty (no name DOS accepts) for another drive or a name with a path in it.
std::string fcb_name(Dos& d, uint16_t segment, uint32_t at) {
  const uint8_t drive = peek(d, segment, at);
  if (drive != 0 && drive != 3) return {};
  for (uint32_t i = 1; i <= 11; ++i) {
    const char c = static_cast<char>(peek(d, segment, at + i));
    if (c == '\\' || c == '/' || c == ':') return {};
  }
  std::string base, ext;
  for (uint32_t i = 1; i <= 8; ++i) base += static_cast<char>(peek(d, segment, at + i));
  for (uint32_t i = 9; i <= 11; ++i) ext += static_cast<char>(peek(d, segment, at + i));
  base.erase(base.find_last_not_of(' ') + 1);
  ext.erase(ext.find_last_not_of(' ') + 1);
  return ext.empty() ? base : base + "." + ext;
}

void put32(Dos& d, uint16_t segment, uint32_t at, uint32_t v) {
  for (uint32_t i = 0; i < 4; ++i) poke(d, segment, at + i, static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t get32(Dos& d, uint16_t segment, uint32_t at) {
  return static_cast<uint32_t>(peek16(d, segment, at) | peek16(d, segment, at + 2) << 16);
}

// The FCB's file: the slot DOS keeps in its reserved bytes, looked up in the program's own table,
// so that a program that writes there reaches none but its own FCB files.
std::optional<int> fcb_file(Dos& d, uint16_t segment, uint32_t at) {
  auto* p = d.process();
  const uint16_t slot = peek16(d, segment, at + 0x18);
  if (!p || slot >= p->fcb_files.size() || p->fcb_files[slot] < 0) return std::nullopt;
  return p->fcb_files[slot];
}

// Opened or created: the slot, the record size of 128 and the size, as DOS fills them in.
void open_into(Dos& d, Registers& r, uint32_t at, int handle) {
  auto* p = d.process();
  if (!p || handle < 0) {
    if (handle >= 0) d.fs().close(handle);
    r.set_al(0xFF);
    return;
  }
  uint16_t slot = 0;
  while (slot < p->fcb_files.size() && p->fcb_files[slot] >= 0) ++slot;
  if (slot == p->fcb_files.size()) p->fcb_files.push_back(-1);
  p->fcb_files[slot] = handle;
  const long size = d.fs().seek(handle, 0, 2);
  d.fs().seek(handle, 0, 0);
  poke(d, r.ds, at, 3);                   // C:
  put32(d, r.ds, at + 0x0C, 0x00800000);  // block 0, records of 128 bytes
  put32(d, r.ds, at + 0x10, static_cast<uint32_t>(size));
  poke(d, r.ds, at + 0x18, static_cast<uint8_t>(slot));
  poke(d, r.ds, at + 0x19, static_cast<uint8_t>(slot >> 8));
  poke(d, r.ds, at + 0x20, 0);
  r.set_al(0);
}

// One record at `number` between the file and the DTA: 0, 1 (nothing there), 3 (part, padded).
uint8_t transfer(Dos& d, int handle, uint32_t number, uint16_t size, bool write) {
  const uint32_t far = d.process() ? d.process()->guest_dta : 0;
  const auto seg = static_cast<uint16_t>(far >> 16);
  const uint32_t off = far & 0xFFFF;
  std::vector<uint8_t> record(size ? size : 128);
  d.fs().seek(handle, static_cast<long>(number * record.size()), 0);
  if (write) {
    copy_from_guest(d, seg, off, record.data(), record.size());
    return d.fs().write(handle, record.data(), static_cast<int>(record.size())) ==
                   static_cast<int>(record.size())
               ? 0
               : 1;
  }
  const int n = d.fs().read(handle, record.data(), static_cast<int>(record.size()));
  if (n <= 0) return 1;
  std::fill(record.begin() + n, record.end(), 0);
  copy_to_guest(d, seg, off, record.data(), record.size());
  return static_cast<std::size_t>(n) < record.size() ? 3 : 0;
}

// The sequential services' place: the current block and record.
ServiceResult sequential(Dos& d, Registers& r, bool write) {
  const uint32_t at = fcb_offset(d, r);
  const auto h = fcb_file(d, r.ds, at);
  if (!h) {
    r.set_al(0xFF);
    return kDone;
  }
  const uint32_t number = peek16(d, r.ds, at + 0x0C) * 128u + peek(d, r.ds, at + 0x20);
  const uint8_t result = transfer(d, *h, number, peek16(d, r.ds, at + 0x0E), write);
  if (result != 1) {
    const uint32_t next = number + 1;
    poke(d, r.ds, at + 0x20, static_cast<uint8_t>(next % 128));
    poke(d, r.ds, at + 0x0C, static_cast<uint8_t>(next / 128));
    poke(d, r.ds, at + 0x0D, static_cast<uint8_t>(next / 128 >> 8));
  }
  r.set_al(result);
  return kDone;
}

ServiceResult random(Dos& d, Registers& r, bool write) {
  const uint32_t at = fcb_offset(d, r);
  const auto h = fcb_file(d, r.ds, at);
  if (!h) {
    r.set_al(0xFF);
    return kDone;
  }
  r.set_al(transfer(d, *h, get32(d, r.ds, at + 0x21), peek16(d, r.ds, at + 0x0E), write));
  return kDone;
}

}  // namespace

ServiceResult fcb_open(Dos& d, Registers& r) {
  const uint32_t at = fcb_offset(d, r);
  open_into(d, r, at, d.open_file(fcb_name(d, r.ds, at), 2, false));
  return kDone;
}

ServiceResult fcb_create(Dos& d, Registers& r) {
  const uint32_t at = fcb_offset(d, r);
  open_into(d, r, at, d.create_file(fcb_name(d, r.ds, at)));
  return kDone;
}

ServiceResult fcb_close(Dos& d, Registers& r) {
  const uint32_t at = fcb_offset(d, r);
  const auto h = fcb_file(d, r.ds, at);
  if (!h) {
    r.set_al(0xFF);
    return kDone;
  }
  d.process()->fcb_files[peek16(d, r.ds, at + 0x18)] = -1;
  r.set_al(d.fs().close(*h) ? 0 : 0xFF);
  return kDone;
}

ServiceResult fcb_delete(Dos& d, Registers& r) {
  r.set_al(d.fs().remove(fcb_name(d, r.ds, fcb_offset(d, r))) == 0 ? 0 : 0xFF);
  return kDone;
}

ServiceResult fcb_read(Dos& d, Registers& r) { return sequential(d, r, false); }
ServiceResult fcb_write(Dos& d, Registers& r) { return sequential(d, r, true); }
ServiceResult fcb_random_read(Dos& d, Registers& r) { return random(d, r, false); }
ServiceResult fcb_random_write(Dos& d, Registers& r) { return random(d, r, true); }

// 23h: the size in records of the FCB's record size, into its random record.
ServiceResult fcb_size(Dos& d, Registers& r) {
  const uint32_t at = fcb_offset(d, r);
  const int h = d.open_file(fcb_name(d, r.ds, at), 0, false);
  if (h < 0) {
    r.set_al(0xFF);
    return kDone;
  }
  const auto size = static_cast<uint32_t>(d.fs().seek(h, 0, 2));
  d.fs().close(h);
  const uint32_t record = peek16(d, r.ds, at + 0x0E) ? peek16(d, r.ds, at + 0x0E) : 128u;
  put32(d, r.ds, at + 0x21, (size + record - 1) / record);
  r.set_al(0);
  return kDone;
}

}  // namespace vpc::dos::files
