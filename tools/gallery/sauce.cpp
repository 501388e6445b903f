/*
 * Checks the last 128 bytes for a SAUCE record and cuts its fixed-offset fields: text goes through
 * cp437_field, the date through iso_date, numbers through word_at. A malformed date leaves only
 * that field empty.
 */
#include "tools/gallery/sauce.h"

#include "platform/codepage_text.h"

namespace gallery {

namespace {

constexpr std::size_t kRecord = 128;

// Low byte first; the uint8_t casts keep bytes above 0x7F from sign-extending. The caller ensures
// at + 1 is in range.
uint16_t word_at(std::string_view b, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// CCYYMMDD as a date a person reads and a sort orders; anything else is no date.
std::string iso_date(std::string_view d) {
  if (d.size() != 8) return {};
  for (char c : d)
    if (c < '0' || c > '9') return {};
  const int month = (d[4] - '0') * 10 + (d[5] - '0'), day = (d[6] - '0') * 10 + (d[7] - '0');
  // Digits alone are not enough: 00000000 gets this far and stops at month 0.
  if (month < 1 || month > 12 || day < 1 || day > 31) return {};
  return std::string(d.substr(0, 4)) + "-" + std::string(d.substr(4, 2)) + "-" + std::string(d.substr(6, 2));
}

}  // namespace

std::string cp437_field(std::string_view bytes) {
  // Without a NUL, find gives npos and the whole field stays.
  bytes = bytes.substr(0, bytes.find('\0'));
  while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  // Control characters in a field are editors' padding, never meant to be drawn.
  std::string text(bytes);
  for (char& c : text)
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = ' ';
  return vpc::cp437_to_utf8(text);
}

std::optional<Sauce> read_sauce(std::string_view b) {
  // This check keeps every offset below in range: the last field ends at 106 + 22 = 128.
  if (b.size() < kRecord) return std::nullopt;
  const std::string_view r = b.substr(b.size() - kRecord);
  if (r.substr(0, 7) != "SAUCE00") return std::nullopt;
  Sauce s;
  s.title = cp437_field(r.substr(7, 35));
  s.author = cp437_field(r.substr(42, 20));
  s.group = cp437_field(r.substr(62, 20));
  s.date = iso_date(r.substr(82, 8));
  // Bytes 10 27 00 00 (hex) give 0x2710, or 10000.
  s.file_size = word_at(r, 90) | static_cast<uint32_t>(word_at(r, 92)) << 16;
  s.data_type = static_cast<uint8_t>(r[94]);
  s.file_type = static_cast<uint8_t>(r[95]);
  s.columns = word_at(r, 96);
  s.rows = word_at(r, 98);
  s.ice_colours = (static_cast<uint8_t>(r[105]) & 1) != 0;
  s.font = cp437_field(r.substr(106, 22));
  return s;
}

}  // namespace gallery
