// INT 21h (and 20h, 27h, 2Fh) as DOS programs on the processor call them: the same console,
// files, memory and programs that the built-in programs reach through pc.h, with the registers
// and guest memory of the DOS calling convention.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/cpu/processor.h"
#include "platform/cpu/services.h"
#include "platform/machine.h"

namespace vpc::dos {

using cpu::Registers;
using cpu::ServiceResult;

namespace {

// Answers the software interrupts of programs on the emulated processor: arguments come from guest
// registers and memory, the work is done through Machine, and results go back into the registers.
// dos_service takes INT 21h, answers the short calls itself and passes file calls to files() and
// memory and process calls to memory_and_programs(); a number none of them knows ends in
// unknown(). Carry is cleared on entry, so success needs no further step and a failure is reported
// by r.fail with a DOS error code. Apart from the list of calls already traced, what lasts between
// calls is kept in the machine and its current process, which may be null.
constexpr ServiceResult kDone = ServiceResult::done;

// The sum is cut to 20 bits, so an address past the first megabyte wraps to its start: FFFF:0010
// gives 100000h, which becomes 0. Only the first byte is wrapped; a caller that walks on from the
// pointer needs room() for the length.
uint8_t* at(Machine& m, uint16_t segment, uint32_t offset) {
  return m.memory() + (((static_cast<uint32_t>(segment) << 4) + offset) & 0xFFFFF);
}

// Bytes of guest memory from seg:off that stay inside the first megabyte.
uint32_t room(uint16_t segment, uint32_t offset, uint32_t want) {
  // Nothing is wrapped here, unlike in at(): a start past the end of memory leaves 0 bytes. With
  // one megabyte, FFFF:0000 leaves 16 bytes, however many are wanted.
  const uint32_t linear = (static_cast<uint32_t>(segment) << 4) + offset;
  return linear >= Machine::kMemoryBytes ? 0 : std::min(want, Machine::kMemoryBytes - linear);
}

// Each byte is addressed through at(), so a string that crosses the end of memory goes on at its
// start. Text without a zero byte is cut after `max` characters, which keeps a bad pointer from
// reading on and on.
std::string asciiz(Machine& m, uint16_t segment, uint16_t offset, std::size_t max = 128) {
  std::string s;
  for (std::size_t i = 0; i < max; ++i) {
    const uint8_t c = *at(m, segment, offset + static_cast<uint32_t>(i));
    if (!c) break;
    s += static_cast<char>(c);
  }
  return s;
}

// A name as a program passes it: a drive, the root or the current folder in front are the
// folder itself; any other folder is not there.
std::optional<std::string> folder_name(std::string path) {
  while (!path.empty() && (path.back() == ' ')) path.pop_back();
  if (path.size() >= 2 && path[1] == ':') {
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    if (drive != 'C') return std::nullopt;
    path.erase(0, 2);
  }
  while (path.size() >= 2 && path[0] == '.' && (path[1] == '\\' || path[1] == '/')) path.erase(0, 2);
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) path.erase(0, 1);
  if (path.find_first_of("\\/") != std::string::npos) return std::nullopt;
  return path;
}

// Guest words are little-endian and may stand at odd addresses, so they are written byte by byte:
// 1234h is stored as 34h, 12h.
void put16(uint8_t* p, uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = v >> 8;
}

// Traces a call once per machine and function, so a program that polls it does not flood the
// trace, but fails it with error 1 every time. The list belongs to the thread and needs no lock.
void unknown(Machine& m, Registers& r, uint8_t vector, uint16_t function) {
  static thread_local std::vector<std::pair<const Machine*, uint32_t>> seen;
  // Vector and function share one key: 21h with function 4B03h is 214B03h. Subfunctions are
  // therefore told apart when the caller puts AL into the low byte.
  const uint32_t key = static_cast<uint32_t>(vector) << 16 | function;
  if (std::find(seen.begin(), seen.end(), std::make_pair(static_cast<const Machine*>(&m), key)) == seen.end()) {
    seen.emplace_back(&m, key);
    char name[16];
    std::snprintf(name, sizeof name, "%02Xh", function);
    m.trace({m.now(), "unknown_service", {{"vector", int64_t{vector}}, {"function", std::string(name)},
                                          {"program", m.running_program()}}});
  }
  r.fail(1);
}

// Handles of a DOS program: 0-4 the standard devices, the rest the folder's open files.
bool is_device(int handle) { return handle >= 0 && handle <= 4; }

// Copies a search record between guest memory (the DTA) and the file layer's record.
void dta_to_record(const uint8_t* dta, pc::FindRecord& r) {
  // The reserved bytes cross unchanged in both directions, because find next gets no pattern and
  // has only the DTA to go on from. The offsets must match those in record_to_dta.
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
  put16(dta + 0x1A, r.size & 0xFFFF);
  put16(dta + 0x1C, static_cast<uint16_t>(r.size >> 16));
  std::memcpy(dta + 0x1E, r.name, sizeof r.name);
}

bool key_ready(Machine& m) { return m.keyboard().dos_key_pending(); }

void write_out(Machine& m, uint8_t c) {
  m.step(cost::kConsoleChar);
  m.write_stdout(&c, 1);
}

// Declared ahead because dos_service calls them, while their bodies come after it in a second
// unnamed block of the same namespace.
ServiceResult files(Machine& m, Registers& r);
ServiceResult memory_and_programs(Machine& m, Registers& r);

// 29h: a file name at DS:SI into the drive, name and extension of the FCB at ES:DI. AL's bits
// say what to skip or keep: 0 leading separators, 1-3 the drive, name and extension the FCB
// holds where the text gives none. AL comes back 0, 1 with wildcards, FFh for a drive there is
// not; SI moves past what was read.
void parse_name(Machine& m, Registers& r) {
  const uint8_t how = r.al();
  uint16_t si = r.si();
  auto peek = [&](int ahead = 0) { return static_cast<char>(*at(m, r.ds, static_cast<uint16_t>(si + ahead))); };
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // Blanks, control characters and the zero byte end a field as well as the listed separators, so
  // a scan cannot run past the end of the text.
  auto ends = [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || std::strchr(".\"/\\[]:|<>+=;,", c) != nullptr;
  };
  uint8_t* fcb = at(m, r.es, r.di());
  while (blank(peek())) ++si;
  // The test for a zero byte has to come before strchr, which would otherwise match its own
  // terminator and move SI past the end of the text.
  if ((how & 1) && peek() && std::strchr(":.;,=+", peek())) {
    ++si;
    while (blank(peek())) ++si;
  }
  uint8_t result = 0;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(peek())));
  if (letter >= 'A' && letter <= 'Z' && peek(1) == ':') {
    fcb[0] = static_cast<uint8_t>(letter - 'A' + 1);
    // An unknown drive does not stop the parse: the name and extension are still filled in and SI
    // still moves on. FFh then stands, even when there are wildcards.
    if (letter > 'C') result = 0xFF;
    si += 2;
  } else if (!(how & 2)) {
    fcb[0] = 0;
  }
  auto field = [&](uint8_t* out, int size, bool keep) {
    // What the FCB holds is kept only when the text gives nothing for the field; any character at
    // all overwrites the whole field, blanks included.
    if (ends(peek()) && keep) return;
    int n = 0;
    // Characters beyond the field's size are read but dropped, so LONGFILENAME becomes LONGFILE
    // and SI still ends after the whole word. After a * the field is full, so A*B gives A and
    // seven question marks.
    for (; !ends(peek()); ++si) {
      const char c = peek();
      if (c == '*') {
        for (; n < size; ++n) out[n] = '?';
      } else if (n < size) {
        out[n++] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c)));
      }
    }
    for (; n < size; ++n) out[n] = ' ';
  };
  field(fcb + 1, 8, how & 4);
  if (peek() == '.') {
    ++si;
    // A dot counts as giving an extension, even an empty one: NAME. blanks the field whatever bit
    // 3 says.
    field(fcb + 9, 3, false);
  } else if (!(how & 8)) {
    std::memset(fcb + 9, ' ', 3);
  }
  // Looks at all 11 bytes of name and extension, so a question mark kept from the FCB counts as a
  // wildcard too.
  if (result == 0 && std::memchr(fcb + 1, '?', 11)) result = 1;
  r.set_al(result);
  r.set_si(si);
}

}  // namespace

// The message goes straight to the console, so it is seen even when standard output was sent to a
// file. The program then ends with code 0.
ServiceResult divide_error(Machine& m, Registers&) {
  for (char c : std::string_view("\r\nDivide overflow\r\n")) m.console().write(static_cast<uint8_t>(c));
  m.trace({m.now(), "fault", {{"program", m.running_program()}, {"reason", std::string("divide overflow")}}});
  m.exit_program(0);
}

// exit_program does not come back, which is why no result is returned here or in the other calls
// that end a program.
ServiceResult terminate(Machine& m, Registers&) { m.exit_program(0); }

ServiceResult resident(Machine& m, Registers& r) {
  if (auto* p = m.process()) {
    p->ends_resident = true;
    // DX counts bytes here and is rounded up to paragraphs: 0101h gives 17. The sum is done in 32
    // bits, so FFFFh gives 4096 instead of wrapping. Function 31h differs: its DX is already in
    // paragraphs.
    p->resident = static_cast<uint16_t>((r.dx() + 15u) / 16u);
  }
  m.exit_program(0);
}

// Functions without an answer here return with their registers as they came. The DPMI question
// leaves by an exception instead, so its caller gets no reply at all.
ServiceResult multiplex(Machine&, Registers& r) {
  if (r.ax() == 0x1687) throw cpu::GuestFault{"the program asks for a DPMI host", true};
  // Nothing else is installed: XMS, Windows, the print spooler and the rest answer 0.
  if (r.ax() == 0x4300 || r.ax() == 0x1600 || r.ah() == 0x01 || r.ah() == 0x11) r.set_al(0);
  return kDone;
}

ServiceResult dos_service(Machine& m, Registers& r) {
  m.step(cost::kDosCall);
  r.set_carry(false);
  switch (r.ah()) {
    case 0x01:  // read a key with echo
    case 0x07:  // read a key, no echo, no Ctrl-C check
    case 0x08: {
      // Leaves before a key is taken, so nothing is lost by making the call again.
      if (!key_ready(m)) return ServiceResult::wait;
      const uint8_t c = m.keyboard().dos_read_key();
      r.set_al(c);
      // A zero byte, which DOS gives ahead of an extended key's code, is not echoed.
      if (r.ah() == 0x01 && c) m.console().write(c);
      return kDone;
    }
    case 0x02: write_out(m, r.dl()); return kDone;
    case 0x06:
      // FFh in DL asks for input, so this call can never print that character. Input does not
      // wait: the zero flag says whether AL holds a key, which matters because a key's first byte
      // may itself be 0.
      if (r.dl() != 0xFF) {
        write_out(m, r.dl());
        return kDone;
      }
      if (!m.keyboard().dos_key_waiting()) {
        r.set_zero(true);
        r.set_al(0);
        return kDone;
      }
      r.set_zero(false);
      r.set_al(m.keyboard().dos_read_key());
      return kDone;
    case 0x09: {
      // The limit ends the print after 65536 characters when the text has no dollar sign.
      for (uint32_t i = 0; i < 0x10000; ++i) {
        const uint8_t c = *at(m, r.ds, r.dx() + i);
        if (c == '$') break;
        write_out(m, c);
      }
      r.set_al('$');
      return kDone;
    }
    case 0x0A: {
      // A line through the DOS line editor into the caller's buffer: its size, then the count
      // and the characters, ending with CR.
      uint8_t* buffer = at(m, r.ds, r.dx());
      const int max = buffer[0];
      // A size of 0 leaves no room even for the CR, so nothing is read or written.
      if (max == 0) return kDone;
      int n = 0;
      for (;;) {
        const int c = m.stdin_getc();
        if (c < 0 || c == '\n') break;
        // The size counts the CR. With a size of 5, abcdef is stored as abcd, the count is 4 and
        // the CR goes to buffer[6]; the rest of the line is read and dropped, so that it does not
        // turn up in the next read.
        if (n < max - 1) buffer[2 + n++] = static_cast<uint8_t>(c);
      }
      buffer[1] = static_cast<uint8_t>(n);
      buffer[2 + n] = 0x0D;
      return kDone;
    }
    case 0x0B: r.set_al(m.keyboard().dos_key_waiting() ? 0xFF : 0x00); return kDone;
    case 0x0C: {
      m.keyboard().flush();
      const uint8_t then = r.al();
      if (then == 0x01 || then == 0x06 || then == 0x07 || then == 0x08 || then == 0x0A) {
        // AH stays changed when the read has to wait, so a repeat with these registers goes
        // straight to the read and does not flush keys typed meanwhile.
        r.set_ah(then);
        return dos_service(m, r);
      }
      return kDone;
    }
    case 0x0D: return kDone;
    case 0x0E: r.set_al(3); return kDone;  // drives A: to C:
    // Drives count from 0 here, so C: is 2; in 36h and 33h they count from 1, C: is 3, and 36h
    // takes 0 as the current drive.
    case 0x19: r.set_al(2); return kDone;  // C:
    case 0x1A:
      // Segment and offset are packed side by side, not added: 1234:0080 is kept as 12340080h.
      // That lets 2Fh give back the very pair the program set, and 4Eh and 4Fh split it the same
      // way.
      if (auto* p = m.process()) p->guest_dta = static_cast<uint32_t>(r.ds) << 16 | r.dx();
      return kDone;
    case 0x2F: {
      const uint32_t dta = m.process() ? m.process()->guest_dta : 0;
      r.es = static_cast<uint16_t>(dta >> 16);
      r.set_bx(dta & 0xFFFF);
      return kDone;
    }
    case 0x25: m.set_guest_vector(r.al(), r.ds, r.dx()); return kDone;
    case 0x35: {
      const uint32_t v = m.guest_vector(r.al());
      r.es = static_cast<uint16_t>(v >> 16);
      r.set_bx(v & 0xFFFF);
      return kDone;
    }
    case 0x2A: {
      // The machine's calendar stands still on one day, so that runs repeat exactly.
      r.set_cx(1994);
      r.set_dh(6);
      r.set_dl(1);
      r.set_al(3);  // a Wednesday
      return kDone;
    }
    case 0x29: parse_name(m, r); return kDone;
    // Reports success but changes nothing, as 2Ah gives one fixed day.
    case 0x2B: r.set_al(0); return kDone;
    case 0x2C: {
      const uint32_t ticks = static_cast<uint32_t>(m.bda_word(0x6C) | m.bda_word(0x6E) << 16);
      // The timer runs at 1193182 Hz and ticks every 65536 counts, so hundredths are ticks * 65536
      // * 100 / 1193182: 1092 ticks give 5997, or 59.97 seconds. The product passes 32 bits from
      // 656 ticks on, hence the 64-bit type.
      const uint64_t hundredths = static_cast<uint64_t>(ticks) * 6553600ull / 1193182ull;
      r.set_ch(static_cast<uint8_t>(hundredths / 360000 % 24));
      r.set_cl(static_cast<uint8_t>(hundredths / 6000 % 60));
      r.set_dh(static_cast<uint8_t>(hundredths / 100 % 60));
      r.set_dl(static_cast<uint8_t>(hundredths % 100));
      return kDone;
    }
    case 0x2D: pc::dos_set_time(r.ch(), r.cl(), r.dh(), r.dl()); r.set_al(0); return kDone;
    case 0x30:
      r.set_ax(0x0005);  // 5.0
      r.set_bx(0xFF00);
      r.set_cx(0);
      return kDone;
    case 0x33:
      switch (r.al()) {
        case 0x00: r.set_dl(0); return kDone;
        case 0x01: return kDone;
        case 0x05: r.set_dl(3); return kDone;  // booted from C:
        // Has to name the same version as 30h, since a program may ask both.
        case 0x06: r.set_bx(0x0005); r.set_dx(0); return kDone;
        default: r.set_al(0xFF); return kDone;
      }
    case 0x36:
      if (r.dl() != 0 && r.dl() != 3) {
        r.set_ax(0xFFFF);
        return kDone;
      }
      r.set_ax(8);        // sectors per cluster
      r.set_bx(0x2000);   // free clusters: 32 MB
      r.set_cx(512);
      // A cluster is 8 * 512 = 4096 bytes, so 4000h clusters make a disk of 64 MB, half of it
      // free.
      r.set_dx(0x4000);
      return kDone;
    case 0x37:
      if (r.al() == 0x00) {
        r.set_al(0);
        r.set_dl('/');
        return kDone;
      }
      r.set_al(0xFF);
      return kDone;
    case 0x38: {
      uint8_t* info = at(m, r.ds, r.dx());
      // Clearing all 34 bytes first also supplies the zero that ends each one-character string set
      // below.
      std::memset(info, 0, 34);
      info[2] = '$';
      info[4] = ',';
      info[6] = '.';
      info[8] = '-';
      info[10] = ':';
      info[15] = 2;
      r.set_bx(1);
      r.set_ax(1);
      return kDone;
    }
    case 0x39: r.fail(5); return kDone;  // nothing is made outside the pack's folder
    case 0x3A: r.fail(5); return kDone;
    case 0x3B: {
      const std::string path = asciiz(m, r.ds, r.dx());
      // Only spellings of the root succeed, so there is no current directory to store, and 47h can
      // answer with an empty string each time.
      if (path == "\\" || path == "C:\\" || path == "." || path == "c:\\" || path == "C:" || path == "c:") return kDone;
      r.fail(3);
      return kDone;
    }
    case 0x47: *at(m, r.ds, r.si()) = 0; return kDone;  // the root: the pack's folder
    case 0x58:
      if (r.al() == 0x00) r.set_ax(0);
      return kDone;
    case 0x59: r.set_ax(0); r.set_bx(0); r.set_cx(0); return kDone;
    case 0x2E: m.dos_verify = r.al() & 1; return kDone;
    case 0x54: r.set_al(m.dos_verify ? 1 : 0); return kDone;
    case 0x66:
      r.set_bx(437);
      r.set_dx(437);
      return kDone;
    case 0x50:
      // Changes only what 51h and 62h report. Memory is still allocated under the process's own
      // PSP.
      if (auto* p = m.process()) p->reported_psp = r.bx();
      return kDone;
    case 0x51:
    case 0x62: r.set_bx(m.process() ? m.process()->reported_psp : 0); return kDone;
    default: break;
  }
  // Only calls without a case above get this far. A call added to files() must be let through here
  // as well, or it ends in unknown().
  if ((r.ah() >= 0x3C && r.ah() <= 0x46) || r.ah() == 0x4E || r.ah() == 0x4F || r.ah() == 0x56 || r.ah() == 0x57 ||
      r.ah() == 0x5B)
    return files(m, r);
  if ((r.ah() >= 0x48 && r.ah() <= 0x4D) || r.ah() == 0x31) return memory_and_programs(m, r);
  unknown(m, r, 0x21, r.ah());
  return kDone;
}

namespace {

// Two sets of handle numbers meet here. Programs hold guest numbers; m.guest_handle turns one into
// the number a device or DosFs uses, negative when it is not open, and DosFs is given only that
// number. Its own failures come back as minus a DOS error, so they are negated for r.fail.
ServiceResult files(Machine& m, Registers& r) {
  auto& fs = m.fs();
  const int owner = m.handle_owner();
  auto name_at = [&](uint16_t seg, uint16_t off) { return folder_name(asciiz(m, seg, off)); };
  switch (r.ah()) {
    case 0x3C:
    case 0x5B: {
      const auto name = name_at(r.ds, r.dx());
      if (!name) {
        r.fail(3);
        return kDone;
      }
      // 3Ch and 5Bh share the create below; only 5Bh refuses a name that is already there, so it
      // has to look first.
      if (r.ah() == 0x5B && fs.find(*name)) {
        r.fail(80);
        return kDone;
      }
      const int h = fs.create(*name, owner);
      m.trace({m.now(), "create", {{"name", *name}, {"ok", h >= 0}}});
      if (h < 0) r.fail(static_cast<uint16_t>(-h));
      else r.set_ax(static_cast<uint16_t>(m.guest_handle_open(h)));
      return kDone;
    }
    case 0x3D: {
      const auto name = name_at(r.ds, r.dx());
      if (!name) {
        r.fail(3);
        return kDone;
      }
      int h = 0;
      // A device name never reaches DosFs. For a file, only the two access bits of AL are passed
      // on, without the sharing bits: 42h becomes 2, read and write.
      if (DosFs::is_device_name(*name)) h = 1;  // CON, NUL and the rest: the console
      else h = fs.open(*name, r.al() & 3, owner);
      if (h < 0) r.fail(static_cast<uint16_t>(-h));
      else r.set_ax(static_cast<uint16_t>(m.guest_handle_open(h)));
      return kDone;
    }
    case 0x3E:
      if (!m.guest_handle_close(r.bx())) r.fail(6);
      return kDone;
    case 0x3F: {
      const int h = m.guest_handle(r.bx());
      if (h < 0) {
        r.fail(6);
        return kDone;
      }
      // A buffer that would run past the end of memory shortens the transfer, and AX tells the
      // program the smaller count. The pointer from at() alone would not stop it.
      const uint32_t count = room(r.ds, r.dx(), r.cx());
      uint8_t* buffer = at(m, r.ds, r.dx());
      int n = 0;
      if (h == 0) n = m.read_stdin(buffer, static_cast<int>(count));
      else if (is_device(h)) n = 0;
      else n = fs.read(h, buffer, static_cast<int>(count));
      if (n < 0) r.fail(static_cast<uint16_t>(-n));
      else r.set_ax(static_cast<uint16_t>(n));
      return kDone;
    }
    case 0x40: {
      const int h = m.guest_handle(r.bx());
      if (h < 0) {
        r.fail(6);
        return kDone;
      }
      const uint32_t count = room(r.ds, r.dx(), r.cx());
      const uint8_t* data = at(m, r.ds, r.dx());
      int n = 0;
      if (h == 1) {
        for (uint32_t i = 0; i < count; ++i) m.step(cost::kConsoleChar);
        n = m.write_stdout(data, static_cast<int>(count));
      } else if (h == 2) {
        // Standard error stays on the console, whatever standard output was sent to.
        for (uint32_t i = 0; i < count; ++i) {
          m.step(cost::kConsoleChar);
          m.console().write(data[i]);
        }
        n = static_cast<int>(count);
      } else if (is_device(h)) {
        // Handles 0, 3 and 4 drop the bytes but report them as written, so the program carries on.
        n = static_cast<int>(count);
      } else {
        // A CX of 0 must get through to fs.write, where it cuts or lengthens the file at its
        // position.
        n = fs.write(h, data, static_cast<int>(count));
      }
      if (n < 0) r.fail(static_cast<uint16_t>(-n));
      else r.set_ax(static_cast<uint16_t>(n));
      return kDone;
    }
    case 0x41: {
      const auto name = name_at(r.ds, r.dx());
      const auto host = name ? fs.host_path(*name) : std::nullopt;
      std::error_code ec;
      if (!host) r.fail(2);
      else if (!std::filesystem::remove(*host, ec)) r.fail(5);
      // Listings are cached, so the next lookup has to read the folder again.
      fs.invalidate();
      return kDone;
    }
    case 0x42: {
      const int h = m.guest_handle(r.bx());
      if (h < 0 || r.al() > 2) {
        // A bad handle is reported ahead of a bad origin in AL.
        r.fail(h < 0 ? 6 : 1);
        return kDone;
      }
      long pos = 0;
      if (!is_device(h)) {
        // CX:DX is one signed 32-bit number: FFFF:FFF6 is -10, which with AL=2 lands ten bytes
        // before the end. Devices skip the seek and report position 0.
        const auto offset = static_cast<int32_t>(static_cast<uint32_t>(r.cx()) << 16 | r.dx());
        pos = fs.seek(h, offset, r.al());
        if (pos < 0) {
          r.fail(static_cast<uint16_t>(-pos));
          return kDone;
        }
      }
      r.set_ax(static_cast<uint16_t>(pos & 0xFFFF));
      // The new position returns in DX:AX: 12345h gives DX=1 and AX=2345h.
      r.set_dx(static_cast<uint16_t>(static_cast<unsigned long>(pos) >> 16));
      return kDone;
    }
    case 0x43: {
      const auto name = name_at(r.ds, r.dx());
      const DirEntry* e = name ? fs.find(*name) : nullptr;
      if (!e) r.fail(2);
      else if (r.al() == 0) r.set_cx(e->attribute);
      return kDone;
    }
    case 0x44: {
      const int h = m.guest_handle(r.bx());
      switch (r.al()) {
        // Programs test bit 7 of the word to tell a device from a file: it is set in 80D3h and
        // clear in 0002h.
        case 0x00:
          // The console's device word; a file of C: (drive 2) for the rest, standard input and
          // output among them where the interpreter sent them to a file.
          if (h < 0) r.fail(6);
          else if ((h == 0 || h == 1) && m.standard_handle(h) >= 0) r.set_dx(0x0002);
          else r.set_dx(is_device(h) ? 0x80D3 : 0x0002);
          return kDone;
        case 0x01: return kDone;
        case 0x08: r.set_ax(1); return kDone;  // fixed disk
        case 0x09: r.set_dx(0); return kDone;  // local
        default: unknown(m, r, 0x21, 0x4400 | r.al()); return kDone;
      }
    }
    // The second guest number leads to the same open file, so both share one position.
    case 0x45: {
      const int h = m.guest_handle(r.bx());
      if (h < 0) r.fail(6);
      else r.set_ax(static_cast<uint16_t>(m.guest_handle_open(h)));
      return kDone;
    }
    case 0x46: {
      const int h = m.guest_handle(r.bx());
      if (h < 0 || r.cx() >= 20) {
        r.fail(6);
        return kDone;
      }
      // CX's old file is closed before the number is pointed at the new one. The result is ignored
      // because CX may not have been open.
      m.guest_handle_close(r.cx());
      m.guest_handle_set(r.cx(), h);
      return kDone;
    }
    case 0x4E:
    case 0x4F: {
      const uint32_t dta_far = m.process() ? m.process()->guest_dta : 0;
      uint8_t* dta = at(m, static_cast<uint16_t>(dta_far >> 16), dta_far & 0xFFFF);
      pc::FindRecord record{};
      bool found = false;
      if (r.ah() == 0x4E) {
        std::string pattern = asciiz(m, r.ds, r.dx());
        const auto cut = pattern.find_last_of("\\/:");
        if (cut != std::string::npos) pattern = pattern.substr(cut + 1);
        found = fs.find_first(&record, pattern, r.cx());
      } else {
        dta_to_record(dta, record);
        found = fs.find_next(&record);
      }
      if (found) record_to_dta(record, dta);
      else r.fail(r.ah() == 0x4E ? 2 : 18);
      return kDone;
    }
    case 0x56: {
      const auto from = name_at(r.ds, r.dx());
      const auto to = name_at(r.es, r.di());
      const auto host = from ? fs.host_path(*from) : std::nullopt;
      // valid_name also gives the upper-case form, so new.txt arrives on the host as NEW.TXT. A
      // missing source is error 2; a bad or taken new name is error 5.
      const auto valid_to = to ? DosFs::valid_name(*to) : std::nullopt;
      if (!host) {
        r.fail(2);
      } else if (!valid_to || fs.find(*valid_to)) {
        r.fail(5);
      } else {
        std::error_code ec;
        std::filesystem::rename(*host, std::filesystem::path(fs.host_dir()) / *valid_to, ec);
        if (ec) r.fail(5);
      }
      fs.invalidate();
      return kDone;
    }
    case 0x57:
      if (m.guest_handle(r.bx()) < 0) {
        r.fail(6);
      } else if (r.al() == 0) {
        r.set_cx(0);
        // The same day that 2Ah reports, packed as years since 1980, month and day: 14, 6 and 1
        // make 1CC1h. Change both together, or files will seem older or newer than today.
        r.set_dx(static_cast<uint16_t>((1994 - 1980) << 9 | 6 << 5 | 1));
      }
      return kDone;
    default: unknown(m, r, 0x21, r.ah()); return kDone;
  }
}

ServiceResult memory_and_programs(Machine& m, Registers& r) {
  Arena& arena = m.arena();
  const uint16_t psp = m.process() ? m.process()->psp : 0;
  switch (r.ah()) {
    case 0x48: {
      uint16_t largest = 0;
      if (auto seg = arena.allocate(r.bx(), psp, &largest)) {
        r.set_ax(*seg);
      } else {
        r.fail(8);
        // The largest block there is goes back in BX, so a program can ask for too much on purpose
        // and then take what is offered.
        r.set_bx(largest);
      }
      return kDone;
    }
    case 0x49:
      if (!arena.free(r.es)) r.fail(9);
      return kDone;
    case 0x4A: {
      uint16_t largest = 0;
      // The owner is checked first, so a segment that is no block gives error 9 and error 8 is
      // left for a lack of room.
      if (!arena.owner(r.es)) {
        r.fail(9);
      } else if (!arena.resize(r.es, r.bx(), &largest)) {
        r.fail(8);
        r.set_bx(largest);
      }
      // The PSP's memory-top word stays what the program was loaded with, as under DOS: a
      // program that shrinks itself still reads there how far it could grow back.
      return kDone;
    }
    case 0x4B: {
      if (r.al() != 0x00) {
        unknown(m, r, 0x21, 0x4B00 | r.al());
        return kDone;
      }
      const std::string path = asciiz(m, r.ds, r.dx());
      const uint8_t* block = at(m, r.es, r.bx());
      // The parameter block holds the command tail's far pointer at offset 2, offset word first.
      const uint16_t tail_off = static_cast<uint16_t>(block[2] | block[3] << 8);
      const uint16_t tail_seg = static_cast<uint16_t>(block[4] | block[5] << 8);
      uint8_t tail[130] = {};
      const uint8_t* src = at(m, tail_seg, tail_off);
      // The tail is copied out of guest memory before the child is loaded. At most 126 characters
      // are taken, which with the count and the CR make 128 bytes; a tail of 3 has its CR at
      // tail[4].
      tail[0] = std::min<uint8_t>(src[0], 126);
      std::memcpy(tail + 1, src + 1, tail[0]);
      tail[1 + tail[0]] = 0x0D;
      const Registers saved = r;
      const bool ok = m.exec(path, tail);
      // The parent's registers must be restored before the result is set, or the error and carry
      // would be overwritten by the saved copy.
      r = saved;
      if (!ok) r.fail(m.child_status() ? m.child_status() : 2);
      else r.set_carry(false);
      return kDone;
    }
    // Does not run on into 31h, because exit_program does not come back.
    case 0x4C: m.exit_program(r.al());
    case 0x31:
      if (auto* p = m.process()) {
        p->ends_resident = true;
        // DX is in paragraphs already and must be stored before the exit, as nothing after it
        // runs.
        p->resident = r.dx();
      }
      m.exit_program(r.al());
    case 0x4D: r.set_ax(m.take_child_status()); return kDone;
    default: unknown(m, r, 0x21, r.ah()); return kDone;
  }
}

}  // namespace
}  // namespace vpc::dos
