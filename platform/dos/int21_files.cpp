// INT 21h file services: handles, names and searches of the pack's folder.
#include <cstring>
#include <vector>

#include "platform/dos/int21.h"

namespace vpc::dos {

// Each handler takes its arguments from the guest's registers, copies names and data out of guest
// memory byte by byte, calls the file layer on host-side copies, and puts the outcome back in
// registers or guest memory. Guest handles are indexes into the program's job table, so BX is
// first turned into the internal handle behind it. Internal calls mostly return a negative DOS
// error code, whose sign is turned before it reaches the guest. Searches carry their state in the
// guest's DTA: find_next continues from the record find_first left there, so the program must keep
// it unchanged in between.
void copy_from_guest(Dos& d, uint16_t segment, uint32_t offset, uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = peek(d, segment, offset + static_cast<uint32_t>(i));
}

void copy_to_guest(Dos& d, uint16_t segment, uint32_t offset, const uint8_t* in, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) poke(d, segment, offset + static_cast<uint32_t>(i), in[i]);
}

// Text with no zero byte within max is no error: its first max bytes are returned.
std::string asciiz(Dos& d, uint16_t segment, uint16_t offset, std::size_t max) {
  std::string s;
  for (std::size_t i = 0; i < max; ++i) {
    const uint8_t c = peek(d, segment, offset + static_cast<uint32_t>(i));
    if (!c) break;
    s += static_cast<char>(c);
  }
  return s;
}

std::optional<std::string> folder_name(std::string path) {
  // The path goes whole to the folder's files, which resolve it; a drive there is not fails here.
  while (!path.empty() && (path.back() == ' ')) path.pop_back();
  // Only the drive letter is judged here: "c:X" passes with its prefix kept, "D:X" gives nullopt.
  // The unsigned char cast keeps toupper defined for characters above 7Fh.
  if (path.size() >= 2 && path[1] == ':' && std::toupper(static_cast<unsigned char>(path[0])) != 'C')
    return std::nullopt;
  return path;
}

// On nullopt error 6 is already set in the registers, so callers just return kDone.
std::optional<int> handle_in_bx(Dos& d, Registers& r) {
  const int h = d.job_handle(r.bx());
  if (h < 0) {
    r.fail(6);
    return std::nullopt;
  }
  return h;
}

namespace {

// A call's result: a count or handle in AX, or minus a DOS error code.
void answer(Registers& r, int result) {
  // For example, -5 fails with error 5, while 300 goes to AX as 012Ch.
  if (result < 0)
    r.fail(static_cast<uint16_t>(-result));
  else
    r.set_ax(static_cast<uint16_t>(result));
}

// A search record between guest memory (the DTA) and the file layer's record.
constexpr std::size_t kDtaBytes = 0x2B;
// Words are little-endian: bytes 34h 12h at 16h give time 1234h. The name starts at 1Eh, which
// leaves 13 bytes of the 2Bh, enough for 8.3 and its zero.
void dta_to_record(const uint8_t* dta, pc::FindRecord& r) {
  std::memcpy(r.reserved, dta, sizeof r.reserved);
  r.attribute = dta[0x15];
  r.time = static_cast<uint16_t>(dta[0x16] | dta[0x17] << 8);
  r.date = static_cast<uint16_t>(dta[0x18] | dta[0x19] << 8);
  r.size = static_cast<uint32_t>(dta[0x1A] | dta[0x1B] << 8 | dta[0x1C] << 16 | dta[0x1D] << 24);
  std::memcpy(r.name, dta + 0x1E, sizeof r.name);
}
void record_to_dta(const pc::FindRecord& r, uint8_t* dta) {
  std::memcpy(dta, r.reserved, sizeof r.reserved);
  dta[0x15] = r.attribute;
  put16(dta + 0x16, r.time);
  put16(dta + 0x18, r.date);
  // The low word goes first: size 12345h is stored as 2345h here and 0001h at 1Ch.
  put16(dta + 0x1A, r.size & 0xFFFF);
  put16(dta + 0x1C, static_cast<uint16_t>(r.size >> 16));
  std::memcpy(dta + 0x1E, r.name, sizeof r.name);
}

uint32_t guest_dta(Dos& d) { return d.process() ? d.process()->guest_dta : 0; }

void read_dta(Dos& d, pc::FindRecord& record) {
  uint8_t dta[kDtaBytes];
  const uint32_t far = guest_dta(d);
  copy_from_guest(d, static_cast<uint16_t>(far >> 16), far & 0xFFFF, dta, sizeof dta);
  dta_to_record(dta, record);
}

void write_dta(Dos& d, const pc::FindRecord& record) {
  uint8_t dta[kDtaBytes];
  const uint32_t far = guest_dta(d);
  // The local buffer starts uninitialised, so the guest's present bytes are read first; any byte
  // the record does not cover then goes back unchanged.
  copy_from_guest(d, static_cast<uint16_t>(far >> 16), far & 0xFFFF, dta, sizeof dta);
  record_to_dta(record, dta);
  copy_to_guest(d, static_cast<uint16_t>(far >> 16), far & 0xFFFF, dta, sizeof dta);
}

}  // namespace

namespace files {

// 3Ch, and 5Bh, which fails where the file is there.
ServiceResult create(Dos& d, Registers& r) {
  const auto name = name_at(d, r.ds, r.dx());
  if (!name) {
    r.fail(3);
    return kDone;
  }
  // Only 5Bh looks for an existing file first; 3Ch goes straight on to create_file.
  if (r.ah() == 0x5B && d.fs().find(*name)) {
    r.fail(80);
    return kDone;
  }
  const int h = d.create_file(*name);
  if (h < 0)
    r.fail(static_cast<uint16_t>(-h));
  else
    answer(r, d.open_job_handle(h));
  return kDone;
}

ServiceResult open(Dos& d, Registers& r) {
  const auto name = name_at(d, r.ds, r.dx());
  if (!name) {
    r.fail(3);
    return kDone;
  }
  // Only the two access bits of AL count; sharing and inheritance bits are dropped, so 42h opens
  // like 02h.
  const int h = d.open_file(*name, r.al() & 3, true);
  answer(r, h < 0 ? h : d.open_job_handle(h));
  return kDone;
}

ServiceResult close(Dos& d, Registers& r) {
  if (!d.close_job_handle(r.bx())) r.fail(6);
  return kDone;
}

ServiceResult read(Dos& d, Registers& r) {
  const auto h = handle_in_bx(d, r);
  if (!h) return kDone;
  std::vector<uint8_t> buffer(r.cx());
  const int n = d.read_handle(*h, buffer.data(), r.cx());
  // Only the bytes actually read are copied, so guest memory past a short read stays as it was.
  // The test also keeps a negative error code from becoming a huge size.
  if (n > 0) copy_to_guest(d, r.ds, r.dx(), buffer.data(), static_cast<std::size_t>(n));
  answer(r, n);
  return kDone;
}

ServiceResult write(Dos& d, Registers& r) {
  const auto h = handle_in_bx(d, r);
  if (!h) return kDone;
  const uint32_t count = r.cx();
  std::vector<uint8_t> bytes(count);
  copy_from_guest(d, r.ds, r.dx(), bytes.data(), count);
  const uint8_t* data = bytes.data();
  int n = 0;
  if (*h == 1 || *h == 2) d.host().check_ctrl_c();
  // The tests are on the internal handle, not on BX, so a duplicate of standard output is treated
  // as standard output too.
  if (*h == 1) {
    for (uint32_t i = 0; i < count; ++i) d.host().step(cost::kConsoleChar);
    n = d.write_stdout(data, static_cast<int>(count));
  } else if (*h == 2) {
    // Standard error stays on the console, whatever standard output was sent to.
    for (uint32_t i = 0; i < count; ++i) {
      d.host().step(cost::kConsoleChar);
      d.host().console_write(data[i]);
    }
    n = static_cast<int>(count);
  } else if (is_device(*h)) {
    // Other devices swallow the bytes and report them all as written.
    n = static_cast<int>(count);
  } else {
    n = d.fs().write(*h, data, static_cast<int>(count));
  }
  answer(r, n);
  return kDone;
}

ServiceResult remove(Dos& d, Registers& r) {
  const auto name = name_at(d, r.ds, r.dx());
  // A name that cannot be used counts as file not found here, while create and open answer 3 for
  // it.
  const int result = name ? d.fs().remove(*name) : -pc::kDosFileNotFound;
  if (result < 0) r.fail(static_cast<uint16_t>(-result));
  return kDone;
}

// 42h: the new position from the start, in DX:AX.
ServiceResult seek(Dos& d, Registers& r) {
  const auto h = handle_in_bx(d, r);
  if (!h) return kDone;
  if (r.al() > 2) {
    r.fail(1);
    return kDone;
  }
  long pos = 0;
  if (!is_device(*h)) {
    // CX:DX is one signed offset, so FFFFh:FFF0h moves back 16 bytes. Devices skip this and report
    // position 0.
    const auto offset = static_cast<int32_t>(static_cast<uint32_t>(r.cx()) << 16 | r.dx());
    pos = d.fs().seek(*h, offset, r.al());
    if (pos < 0) {
      r.fail(static_cast<uint16_t>(-pos));
      return kDone;
    }
  }
  // Position 12345h comes back as AX=2345h and DX=0001h.
  r.set_ax(static_cast<uint16_t>(pos & 0xFFFF));
  r.set_dx(static_cast<uint16_t>(static_cast<unsigned long>(pos) >> 16));
  return kDone;
}

ServiceResult attributes(Dos& d, Registers& r) {
  const auto name = name_at(d, r.ds, r.dx());
  if (!name) {
    r.fail(3);
    return kDone;
  }
  if (r.al() == 1) {
    if (const int result = d.fs().set_attributes(*name, r.cx()); result < 0)
      r.fail(static_cast<uint16_t>(-result));
    return kDone;
  }
  if (r.al() != 0) {
    r.fail(1);
    return kDone;
  }
  const DirEntry* e = d.fs().find(*name);
  if (!e) {
    const auto place = d.fs().place(*name);
    // A missing file in an existing folder answers 2; when the folder itself cannot be found, the
    // answer is 3.
    r.fail(place && d.fs().folder_entries(place->folder) ? 2 : 3);
  } else
    r.set_cx(e->attribute);
  return kDone;
}

ServiceResult ioctl(Dos& d, Registers& r) {
  // A bad handle is not refused at once, because only AL=00h looks at it: for 08h and 09h BX holds
  // a drive, and 01h is accepted without effect.
  const int h = d.job_handle(r.bx());
  switch (r.al()) {
    case 0x00:
      // The console's device word; a file of C: (drive 2) for the rest, standard input and
      // output among them where the interpreter sent them to a file.
      if (h < 0)
        r.fail(6);
      else if ((h == 0 || h == 1) && d.standard_handle(h) >= 0)
        r.set_dx(0x0002);
      else
        r.set_dx(h == Dos::kNulDevice ? 0x8084 : is_device(h) ? 0x80D3 : 0x0002);
      return kDone;
    case 0x01: return kDone;
    case 0x08: r.set_ax(1); return kDone;  // fixed disk
    case 0x09: r.set_dx(0); return kDone;  // local
    default: d.unknown(r, 0x21, 0x4400 | r.al()); return kDone;
  }
}

ServiceResult duplicate(Dos& d, Registers& r) {
  // Both job entries then lead to the same internal handle, so a seek through one moves the
  // position the other sees.
  if (const auto h = handle_in_bx(d, r)) answer(r, d.open_job_handle(*h));
  return kDone;
}

ServiceResult force_duplicate(Dos& d, Registers& r) {
  const int h = d.job_handle(r.bx());
  // Both numbers are checked before anything is closed, so a refused call leaves the target handle
  // as it was.
  if (h < 0 || r.cx() >= Dos::kJobHandles) {
    r.fail(6);
    return kDone;
  }
  d.close_job_handle(r.cx());
  d.set_job_handle(r.cx(), h);
  return kDone;
}

ServiceResult find_first(Dos& d, Registers& r) {
  pc::FindRecord record{};
  const auto pattern = name_at(d, r.ds, r.dx());
  // Unlike the other file layer calls, find_first returns its error as a positive code, so it goes
  // to fail without a change of sign.
  const int error = pattern ? d.fs().find_first(&record, *pattern, r.cx()) : 3;
  if (error == 0)
    write_dta(d, record);
  else
    r.fail(static_cast<uint16_t>(error));
  return kDone;
}

ServiceResult find_next(Dos& d, Registers& r) {
  pc::FindRecord record{};
  // The record comes from whatever DTA is current, so a program can interleave searches by
  // switching DTAs. When no entry is left, the DTA is not written.
  read_dta(d, record);
  if (d.fs().find_next(&record))
    write_dta(d, record);
  else
    r.fail(18);
  return kDone;
}

ServiceResult rename(Dos& d, Registers& r) {
  const auto from = name_at(d, r.ds, r.dx());
  const auto to = name_at(d, r.es, r.di());
  // Both names must be usable before the file layer is called; either one failing gives path not
  // found.
  const int result = from && to ? d.fs().rename(*from, *to) : -pc::kDosPathNotFound;
  if (result < 0) r.fail(static_cast<uint16_t>(-result));
  return kDone;
}

ServiceResult file_time(Dos& d, Registers& r) {
  if (!handle_in_bx(d, r)) return kDone;
  if (r.al() == 0) {
    // The answer is the same for any open handle: midnight on 1 June 1994, the day get_date
    // reports, packed as 14 << 9 | 6 << 5 | 1 = 1CC1h. Other values of AL change nothing, though a
    // bad handle still fails.
    r.set_cx(0);
    r.set_dx(static_cast<uint16_t>((1994 - 1980) << 9 | 6 << 5 | 1));
  }
  return kDone;
}

ServiceResult set_dta(Dos& d, Registers& r) {
  // Segment in the high half, offset in the low: 1234:0080 is kept as 12340080h. The FCB searches
  // unpack the same field, so the layout must stay common to them.
  if (auto* p = d.process()) p->guest_dta = static_cast<uint32_t>(r.ds) << 16 | r.dx();
  return kDone;
}

ServiceResult get_dta(Dos& d, Registers& r) {
  const uint32_t dta = d.process() ? d.process()->guest_dta : 0;
  r.es = static_cast<uint16_t>(dta >> 16);
  r.set_bx(dta & 0xFFFF);
  return kDone;
}

}  // namespace files
}  // namespace vpc::dos
