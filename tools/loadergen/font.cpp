// Font slot 0 of the intro: 256 glyphs of 8x16 in code page 437 order.
#include <zlib.h>

#include <map>

#include "platform/codepage.h"
#include "tools/loadergen/content.h"

namespace loadergen {

namespace {

// One font as read_psf leaves it: 16 bytes for each glyph, one byte a row. The width keeps its
// default of 8 for version 1 fonts, whose header has no width.
struct Psf {
  int width = 8, height = 16;
  std::vector<std::vector<uint8_t>> glyphs;
  std::map<char32_t, int> by_unicode;
};

std::vector<uint8_t> read_gz(const std::string& path, const std::string& hint) {
  // zlib reads a file that is not compressed as it is, so .psf and .psf.gz both work.
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) throw ContentError{"cannot read " + path + hint};
  std::vector<uint8_t> d;
  uint8_t buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) d.insert(d.end(), buf, buf + n);
  gzclose(f);
  return d;
}

// Reads a little-endian number; the caller makes sure that four bytes exist at that place. Each
// byte is widened before its shift, so a top byte of 0x80 or more does not run into a sign bit.
uint32_t le32(const std::vector<uint8_t>& d, std::size_t at) {
  return uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 | uint32_t{d[at + 3]} << 24;
}

// Accepts both PSF versions and brings them to one form. After it returns there are at least 256
// glyphs of 16 bytes, which both slot builders rely on when they index by character.
Psf read_psf(const std::string& path, const std::string& hint = "") {
  const std::vector<uint8_t> d = read_gz(path, hint);
  Psf psf;
  std::size_t pos = 0, count = 0, bytes_per_glyph = 0;
  bool has_table = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    count = (d[2] & 1) ? 512 : 256;
    has_table = d[2] & 2;
    psf.height = d[3];
    bytes_per_glyph = d[3];
    pos = 4;
  } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572) {
    pos = le32(d, 8);
    has_table = le32(d, 12) & 1;
    count = le32(d, 16);
    bytes_per_glyph = le32(d, 20);
    psf.height = static_cast<int>(le32(d, 24));
    psf.width = static_cast<int>(le32(d, 28));
  } else {
    throw ContentError{path + ": not a PSF console font"};
  }
  if (psf.width != 8 || psf.height != 16 || bytes_per_glyph != 16)
    throw ContentError{path + ": glyphs of " + std::to_string(psf.width) + "x" + std::to_string(psf.height) +
                       "; the intro's font slot takes 8x16"};
  if (count < 256) throw ContentError{path + ": " + std::to_string(count) + " glyphs; a font slot holds 256"};
  // The first test keeps the subtraction from wrapping below zero. A version 1 font of 256 glyphs
  // needs 4 + 256 * 16 = 4100 bytes.
  if (pos > d.size() || d.size() - pos < count * 16) throw ContentError{path + ": cut short"};
  for (std::size_t g = 0; g < count; ++g, pos += 16)
    psf.glyphs.emplace_back(d.begin() + pos, d.begin() + pos + 16);
  // Only the version 1 table (16-bit code points) is needed: the console fonts the shipped
  // intro draws on are of that version.
  if (has_table && d[0] == 0x36) {
    for (std::size_t g = 0; g < count && pos + 1 < d.size();) {
      const uint16_t u = static_cast<uint16_t>(d[pos] | d[pos + 1] << 8);
      pos += 2;
      // 0xFFFF closes the list of one glyph: the bytes 41 00 FF FF enter U+0041 for glyph 0 and
      // move on to glyph 1.
      if (u == 0xFFFF)
        ++g;
      else if (u != 0xFFFE)
        psf.by_unicode.emplace(u, static_cast<int>(g));
    }
  }
  return psf;
}

}  // namespace

// Takes the first 256 glyphs by position, 4096 bytes in all, and ignores any Unicode table. A font
// of 512 glyphs loses its second half.
std::vector<uint8_t> read_font_slot(const std::string& path) {
  const Psf psf = read_psf(path);
  std::vector<uint8_t> slot;
  for (int ch = 0; ch < 256; ++ch) slot.insert(slot.end(), psf.glyphs[ch].begin(), psf.glyphs[ch].end());
  return slot;
}

std::vector<uint8_t> console_font_slot(const std::string& own_path, const std::string& fallback_path) {
  const std::string hint = " (install the console-data package)";
  const Psf own = read_psf(own_path, hint), fallback = read_psf(fallback_path, hint);
  std::vector<uint8_t> slot(4096, 0);
  // Character 0 is not looked up and stays blank.
  for (int ch = 1; ch < 256; ++ch) {
    // The code page 866 font has its own glyphs where code pages 866 and 437 agree.
    const bool shared = ch < 128 || (ch >= 176 && ch <= 223) || (ch >= 248 && ch <= 251) || ch >= 254;
    const std::vector<uint8_t>* glyph = nullptr;
    if (shared) {
      glyph = &own.glyphs[ch];
    } else {
      // The fallback font may hold its glyphs in any order, so the character goes through Unicode
      // to find its glyph number.
      auto it = fallback.by_unicode.find(vpc::kCp437ToUnicode[ch]);
      if (it == fallback.by_unicode.end())
        throw ContentError{fallback_path + ": no glyph for character " + std::to_string(ch)};
      glyph = &fallback.glyphs[it->second];
    }
    std::copy(glyph->begin(), glyph->end(), slot.begin() + ch * 16);
  }
  return slot;
}

}  // namespace loadergen
