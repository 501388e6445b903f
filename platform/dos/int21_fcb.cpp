// INT 21h services of file control blocks, the CP/M-style records older programs name files with.
#include <cctype>
#include <cstring>

#include "platform/dos/int21.h"

namespace vpc::dos::files {

// 29h: a file name at DS:SI into the drive, name and extension of the FCB at ES:DI. AL's bits
// say what to skip or keep: 0 leading separators, 1-3 the drive, name and extension the FCB
// holds where the text gives none. AL comes back 0, 1 with wildcards, FFh for a drive there is
// not; SI moves past what was read.
ServiceResult parse_name(Dos& d, Registers& r) {
  const uint8_t options = r.al();
  uint16_t si = r.si();
  auto next = [&](int ahead = 0) {
    return static_cast<char>(peek(d, r.ds, static_cast<uint16_t>(si + ahead)));
  };
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  auto ends = [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || std::strchr(".\"/\\[]:|<>+=;,", c) != nullptr;
  };
  uint8_t fcb[12];
  copy_from_guest(d, r.es, r.di(), fcb, sizeof fcb);
  while (blank(next())) ++si;
  if ((options & 1) && next() && std::strchr(":.;,=+", next())) {
    ++si;
    while (blank(next())) ++si;
  }
  uint8_t result = 0;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(next())));
  if (letter >= 'A' && letter <= 'Z' && next(1) == ':') {
    fcb[0] = static_cast<uint8_t>(letter - 'A' + 1);
    if (letter > 'C') result = 0xFF;
    si += 2;
  } else if (!(options & 2)) {
    fcb[0] = 0;
  }
  auto field = [&](uint8_t* out, int size, bool keep) {
    if (ends(next()) && keep) return;
    int n = 0;
    for (; !ends(next()); ++si) {
      const char c = next();
      if (c == '*') {
        for (; n < size; ++n) out[n] = '?';
      } else if (n < size) {
        out[n++] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c)));
      }
    }
    for (; n < size; ++n) out[n] = ' ';
  };
  field(fcb + 1, 8, options & 4);
  if (next() == '.') {
    ++si;
    field(fcb + 9, 3, false);
  } else if (!(options & 8)) {
    std::memset(fcb + 9, ' ', 3);
  }
  if (result == 0 && std::memchr(fcb + 1, '?', 11)) result = 1;
  copy_to_guest(d, r.es, r.di(), fcb, sizeof fcb);
  r.set_al(result);
  r.set_si(si);
  return kDone;
}

}  // namespace vpc::dos::files
