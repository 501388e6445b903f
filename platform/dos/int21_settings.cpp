// INT 21h services of the system around the program: drives, folders, vectors, the clock,
// the version, the country, the verify and break switches.
#include <cstring>

#include "platform/bios/bda.h"
#include "platform/dos/int21.h"

namespace vpc::dos::settings {

ServiceResult reset_disk(Dos&, Registers&) { return kDone; }

ServiceResult select_drive(Dos&, Registers& r) {
  r.set_al(3);  // drives A: to C:
  return kDone;
}

ServiceResult current_drive(Dos&, Registers& r) {
  r.set_al(2);  // C:
  return kDone;
}

ServiceResult set_vector(Dos& d, Registers& r) {
  d.host().set_guest_vector(r.al(), r.ds, r.dx());
  return kDone;
}

ServiceResult get_vector(Dos& d, Registers& r) {
  const uint32_t v = d.host().guest_vector(r.al());
  r.es = static_cast<uint16_t>(v >> 16);
  r.set_bx(v & 0xFFFF);
  return kDone;
}

ServiceResult get_date(Dos&, Registers& r) {
  // The machine's calendar stands still on one day, so that runs repeat exactly.
  r.set_cx(1994);
  r.set_dh(6);
  r.set_dl(1);
  r.set_al(3);  // a Wednesday
  return kDone;
}

ServiceResult set_date(Dos&, Registers& r) {
  r.set_al(0);
  return kDone;
}

ServiceResult get_time(Dos& d, Registers& r) {
  const uint8_t* bda = d.host().memory() + 0x400;
  const uint32_t ticks = static_cast<uint32_t>(bda[pc::bda::kTickCount] | bda[pc::bda::kTickCount + 1] << 8 |
                                               bda[pc::bda::kTickCount + 2] << 16 |
                                               static_cast<uint32_t>(bda[pc::bda::kTickCount + 3]) << 24);
  const uint64_t hundredths = static_cast<uint64_t>(ticks) * 6553600ull / 1193182ull;
  r.set_ch(static_cast<uint8_t>(hundredths / 360000 % 24));
  r.set_cl(static_cast<uint8_t>(hundredths / 6000 % 60));
  r.set_dh(static_cast<uint8_t>(hundredths / 100 % 60));
  r.set_dl(static_cast<uint8_t>(hundredths % 100));
  return kDone;
}

ServiceResult set_time(Dos&, Registers& r) {
  pc::dos_set_time(r.ch(), r.cl(), r.dh(), r.dl());
  r.set_al(0);
  return kDone;
}

ServiceResult set_verify(Dos& d, Registers& r) {
  d.verify = r.al() & 1;
  return kDone;
}

ServiceResult get_verify(Dos& d, Registers& r) {
  r.set_al(d.verify ? 1 : 0);
  return kDone;
}

ServiceResult version(Dos&, Registers& r) {
  r.set_ax(0x0005);  // 5.0
  r.set_bx(0xFF00);
  r.set_cx(0);
  return kDone;
}

ServiceResult break_flag(Dos&, Registers& r) {
  switch (r.al()) {
    case 0x00: r.set_dl(0); return kDone;
    case 0x01: return kDone;
    case 0x05: r.set_dl(3); return kDone;  // booted from C:
    case 0x06:
      r.set_bx(0x0005);
      r.set_dx(0);
      return kDone;
    default: r.set_al(0xFF); return kDone;
  }
}

// The disk as FAT16 counts it: 512-byte sectors in clusters of up to 64, at most 65535 clusters,
// so that a disk above 2 GB shows 2 GB as DOS does.
ServiceResult free_space(Dos& d, Registers& r) {
  if (r.dl() != 0 && r.dl() != 3) {
    r.set_ax(0xFFFF);
    return kDone;
  }
  const uint64_t free = d.fs().free_bytes();
  const uint64_t total = std::max(d.fs().disk_bytes(), free);
  uint16_t sectors = 1;
  while (sectors < 64 && total / (512u * sectors) > 65524) sectors = static_cast<uint16_t>(sectors * 2);
  const uint64_t cluster = 512u * sectors;
  r.set_ax(sectors);
  r.set_bx(static_cast<uint16_t>(std::min<uint64_t>(free / cluster, 0xFFFF)));
  r.set_cx(512);
  r.set_dx(static_cast<uint16_t>(std::min<uint64_t>(total / cluster, 0xFFFF)));
  return kDone;
}

ServiceResult switch_char(Dos&, Registers& r) {
  if (r.al() == 0x00) {
    r.set_al(0);
    r.set_dl('/');
    return kDone;
  }
  r.set_al(0xFF);
  return kDone;
}

ServiceResult country(Dos& d, Registers& r) {
  uint8_t info[34] = {};
  info[2] = '$';
  info[4] = ',';
  info[6] = '.';
  info[8] = '-';
  info[10] = ':';
  info[15] = 2;
  copy_to_guest(d, r.ds, r.dx(), info, sizeof info);
  r.set_bx(1);
  r.set_ax(1);
  return kDone;
}

namespace {

// A folder service on the path at DS:DX: carry and the DOS error where it fails.
ServiceResult folder_call(Dos& d, Registers& r, int (DosFs::*call)(std::string_view)) {
  const auto path = name_at(d, r.ds, r.dx());
  const int result = path ? (d.fs().*call)(*path) : -pc::kDosPathNotFound;
  if (result < 0) r.fail(static_cast<uint16_t>(-result));
  return kDone;
}

}  // namespace

ServiceResult make_dir(Dos& d, Registers& r) { return folder_call(d, r, &DosFs::make_dir); }
ServiceResult remove_dir(Dos& d, Registers& r) { return folder_call(d, r, &DosFs::remove_dir); }
ServiceResult change_dir(Dos& d, Registers& r) { return folder_call(d, r, &DosFs::change_dir); }

// The drive's current directory from its root, without the drive and the backslash; AX=0100h
// as DOS leaves it. C: is the only drive with folders.
ServiceResult current_dir(Dos& d, Registers& r) {
  if (r.dl() != 0 && r.dl() != 3) {
    r.fail(15);  // invalid drive
    return kDone;
  }
  const std::string& cwd = d.fs().current_dir();
  for (std::size_t i = 0; i < cwd.size(); ++i)
    poke(d, r.ds, r.si() + static_cast<uint32_t>(i), static_cast<uint8_t>(cwd[i]));
  poke(d, r.ds, r.si() + static_cast<uint32_t>(cwd.size()), 0);
  r.set_ax(0x0100);
  return kDone;
}

ServiceResult allocation_strategy(Dos&, Registers& r) {
  if (r.al() == 0x00) r.set_ax(0);
  return kDone;
}

ServiceResult extended_error(Dos&, Registers& r) {
  r.set_ax(0);
  r.set_bx(0);
  r.set_cx(0);
  return kDone;
}

ServiceResult code_page(Dos&, Registers& r) {
  r.set_bx(437);
  r.set_dx(437);
  return kDone;
}

}  // namespace vpc::dos::settings
