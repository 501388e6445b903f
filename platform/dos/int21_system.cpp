// What DOS tells about itself: where its flags are (34h, 5D06h), its list of lists (52h) with
// the first memory block, the devices, the file table and the current directories, and the
// temporary files it names (5Ah). DOS extenders and memory managers walk these; they are kept in
// DOS's own memory below the arena and written again at each call, so that what they show is
// current.
#include <cstdio>

#include "platform/dos/int21.h"

namespace vpc::dos::system {

namespace {

// DOS's data below the arena: the swappable area first (its second byte the InDOS flag), then
// the list of lists with the device chain, a file table header and the current directories.
constexpr uint16_t kSwappable = 0x0070;  // 0070:0000, kSwappableBytes long
constexpr uint16_t kSwappableBytes = 0x0780;
constexpr uint16_t kSwappedAlways = 0x0018;
constexpr uint16_t kLists = 0x0100;  // the list of lists at 0100:0026
constexpr uint16_t kListAt = 0x0026;
constexpr uint16_t kCon = 0x0100, kClock = 0x0120, kFiles = 0x0140, kDirectories = 0x0200;
constexpr int kDrives = 5;  // A: to E:, C: the pack's folder
constexpr uint16_t kDirectoryBytes = 0x58;

void put(Dos& d, uint16_t segment, uint16_t offset, uint16_t value) {
  poke(d, segment, offset, static_cast<uint8_t>(value));
  poke(d, segment, offset + 1u, static_cast<uint8_t>(value >> 8));
}
void put_far(Dos& d, uint16_t segment, uint16_t offset, uint16_t to_segment, uint16_t to_offset) {
  put(d, segment, offset, to_offset);
  put(d, segment, offset + 2u, to_segment);
}

void device(Dos& d, uint16_t at, uint16_t next, uint16_t attributes, const char* name8) {
  if (next)
    put_far(d, kLists, at, kLists, next);
  else
    put_far(d, kLists, at, 0xFFFF, 0xFFFF);
  put(d, kLists, at + 4u, attributes);
  put(d, kLists, at + 6u, 0);  // strategy and interrupt: DOS's own, never called from here
  put(d, kLists, at + 8u, 0);
  for (int i = 0; i < 8; ++i) poke(d, kLists, at + 10u + i, static_cast<uint8_t>(name8[i]));
}

void write_lists(Dos& d) {
  const uint16_t l = kListAt;
  put(d, kLists, l - 2u, Dos::kFirstBlock);
  put_far(d, kLists, l + 0x00, 0xFFFF, 0xFFFF);  // no drive parameter blocks
  put_far(d, kLists, l + 0x04, kLists, kFiles);
  put_far(d, kLists, l + 0x08, kLists, kClock);
  put_far(d, kLists, l + 0x0C, kLists, kCon);
  put(d, kLists, l + 0x10, 512);
  put_far(d, kLists, l + 0x12, 0xFFFF, 0xFFFF);
  put_far(d, kLists, l + 0x16, kLists, kDirectories);
  put_far(d, kLists, l + 0x1A, 0xFFFF, 0xFFFF);
  put(d, kLists, l + 0x1E, 0);
  poke(d, kLists, l + 0x20, 3);  // block devices: A:, B:, C:
  poke(d, kLists, l + 0x21, kDrives);
  // The device chain starts with NUL inside the list.
  device(d, l + 0x22, kCon, 0x8004, "NUL     ");
  device(d, kCon, kClock, 0x8013, "CON     ");
  device(d, kClock, 0, 0x8008, "CLOCK$  ");
  poke(d, kLists, l + 0x34, 0);  // no JOINed drives
  // A file table that holds no entries: the handles are DOS's own.
  put_far(d, kLists, kFiles, 0xFFFF, 0xFFFF);
  put(d, kLists, kFiles + 4u, 0);
  for (int drive = 0; drive < kDrives; ++drive) {
    const auto at = static_cast<uint16_t>(kDirectories + drive * kDirectoryBytes);
    for (uint16_t i = 0; i < kDirectoryBytes; ++i) poke(d, kLists, at + i, 0);
    poke(d, kLists, at, static_cast<uint8_t>('A' + drive));
    poke(d, kLists, at + 1u, ':');
    poke(d, kLists, at + 2u, '\\');
    put(d, kLists, at + 0x43, drive == 2 ? 0x4000 : 0);  // C: is a physical drive
    put_far(d, kLists, at + 0x45, 0xFFFF, 0xFFFF);
    put(d, kLists, at + 0x4F, 2);  // the root's backslash
  }
}

}  // namespace

ServiceResult indos_address(Dos&, Registers& r) {
  r.es = kSwappable;
  r.set_bx(1);
  return kDone;
}

ServiceResult list_of_lists(Dos& d, Registers& r) {
  write_lists(d);
  r.es = kLists;
  r.set_bx(kListAt);
  return kDone;
}

ServiceResult server(Dos&, Registers& r) {
  // 5D06h: the swappable data area; the network server calls are not there.
  if (r.al() != 0x06) {
    r.fail(1);
    return kDone;
  }
  r.ds = kSwappable;
  r.set_si(0);
  r.set_cx(kSwappableBytes);
  r.set_dx(kSwappedAlways);
  return kDone;
}

ServiceResult temporary_file(Dos& d, Registers& r) {
  // DS:DX names a folder ending in a backslash (or nothing); the name made is written after it.
  const std::string folder = asciiz(d, r.ds, r.dx(), 66);
  if (!folder.empty() && folder.back() != '\\' && folder.back() != ':' && folder.back() != '/') {
    r.fail(3);
    return kDone;
  }
  for (uint32_t n = 0; n < 0x10000; ++n) {
    char name[9];
    std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(d.host().now() / 1000 + n) & 0xFFFFFFFFu);
    const auto path = folder_name(folder + name);
    if (!path) {
      r.fail(3);
      return kDone;
    }
    if (d.fs().find(*path)) continue;
    const int h = d.create_file(*path);
    if (h < 0) {
      r.fail(static_cast<uint16_t>(-h));
      return kDone;
    }
    const int job = d.open_job_handle(h);
    if (job < 0) {
      r.fail(static_cast<uint16_t>(-job));
      return kDone;
    }
    for (std::size_t i = 0; i <= 8; ++i)
      poke(d, r.ds, r.dx() + static_cast<uint32_t>(folder.size() + i), static_cast<uint8_t>(name[i]));
    r.set_ax(static_cast<uint16_t>(job));
    return kDone;
  }
  r.fail(4);
  return kDone;
}

}  // namespace vpc::dos::system
