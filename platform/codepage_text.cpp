/*
 * Converts text between code page 437 and UTF-8 through one lookup table. Going out, each byte
 * indexes the table and its character is encoded in one to three bytes. Coming back, each sequence
 * is decoded and the table searched for it; one malformed or unmapped character fails the whole
 * string.
 */
#include "platform/codepage_text.h"

#include "platform/codepage.h"

namespace vpc {

char32_t cp437_to_unicode(uint8_t ch) { return kCp437ToUnicode[ch]; }

std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char c : text) {
    const char32_t u = kCp437ToUnicode[c];
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::optional<std::string> utf8_to_cp437(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t u;
    int len;
    if (c < 0x80) {
      u = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      u = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      u = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      u = c & 0x07;
      len = 4;
    } else
      return std::nullopt;
    // Checked before the loop below, which would otherwise read past the end of a truncated
    // sequence.
    if (i + len > s.size()) return std::nullopt;
    for (int k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 << 6 | 29h = E9h.
      u = (u << 6) | (cc & 0x3F);
    }
    i += len;
    if (u < 0x80) {
      out += static_cast<char>(u);
      continue;
    }
    int found = -1;
    // ASCII has already passed through unchanged, so only codes 128 to 255 are candidates.
    for (int k = 128; k < 256; ++k)
      if (kCp437ToUnicode[k] == u) {
        found = k;
        break;
      }
    if (found < 0) return std::nullopt;
    out += static_cast<char>(found);
  }
  return out;
}

}  // namespace vpc
