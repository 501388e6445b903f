// Turns the intro's editable content into built-in data: the logo (an indexed 256-colour PNG of
// 320x200), the scroll text (UTF-8 text whose line ends are dropped, every character one of code
// page 437) and the 8x16 character set of font slot 0 (a PSF font).
//
//   loadergen LOGO.png SCROLL.txt SLOT0.psf.gz FALLBACK.psf.gz OUTPUT.cpp
//
// SLOT0 is a code page 866 console font; its glyphs stand where code pages 866 and 437 agree
// (ASCII, the box drawing block, and a few symbols). FALLBACK, a font with a Unicode table,
// supplies the other characters of code page 437.
#include <png.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "loadergen: %s\n", message.c_str());
  std::exit(1);
}

// ---- the logo -----------------------------------------------------------------------------

std::vector<uint8_t> read_logo(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) fail("cannot read " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) fail(path + " is not a readable PNG");
  png_init_io(png, f);
  png_read_info(png, info);
  if (png_get_image_width(png, info) != 320 || png_get_image_height(png, info) != 200)
    fail(path + " must be 320x200");
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8)
    fail(path + " must be an indexed image with 8 bits a pixel");
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  std::vector<uint8_t> block(768 + 64000, 0);
  // VGA DAC levels are six bits; the picture stores each as the 8-bit value it stands for.
  for (int i = 0; i < count && i < 256; ++i) {
    block[i * 3] = colours[i].red >> 2;
    block[i * 3 + 1] = colours[i].green >> 2;
    block[i * 3 + 2] = colours[i].blue >> 2;
  }
  std::vector<png_bytep> rows(200);
  for (int y = 0; y < 200; ++y) rows[y] = block.data() + 768 + y * 320;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return block;
}

// ---- the scroll text ----------------------------------------------------------------------

std::vector<uint8_t> read_scroll_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string utf8 = ss.str();
  std::map<char32_t, uint8_t> to_cp437;
  for (int c = 255; c >= 1; --c) to_cp437[vpc::kCp437ToUnicode[c]] = static_cast<uint8_t>(c);
  for (int c = 32; c < 127; ++c) to_cp437[static_cast<char32_t>(c)] = static_cast<uint8_t>(c);

  std::vector<uint8_t> text;
  int line = 1, column = 1;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    char32_t u;
    int len;
    if (b0 < 0x80) u = b0, len = 1;
    else if ((b0 & 0xE0) == 0xC0) u = b0 & 0x1F, len = 2;
    else if ((b0 & 0xF0) == 0xE0) u = b0 & 0x0F, len = 3;
    else if ((b0 & 0xF8) == 0xF0) u = b0 & 0x07, len = 4;
    else fail(path + ":" + std::to_string(line) + ": not UTF-8");
    if (i + len > utf8.size()) fail(path + ":" + std::to_string(line) + ": not UTF-8");
    for (int k = 1; k < len; ++k) u = u << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    // Line ends only wrap the file for editing; the text runs on without them.
    if (u == '\r') continue;
    if (u == '\n') {
      ++line, column = 1;
      continue;
    }
    auto it = to_cp437.find(u);
    if (it == to_cp437.end())
      fail(path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": U+" + std::to_string(u) +
           " is not a character of code page 437");
    text.push_back(it->second);
    ++column;
  }
  const std::string as_text(text.begin(), text.end());
  if (as_text.find("[END]") == std::string::npos) fail(path + " has no end mark [END]");
  if (text.size() > 7000) fail(path + " holds " + std::to_string(text.size()) + " bytes; the intro takes 7,000");
  return text;
}

// ---- the font ---------------------------------------------------------------------------

struct Psf {
  std::vector<std::vector<uint8_t>> glyphs;
  std::map<char32_t, int> by_unicode;
};

Psf read_psf(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) fail("cannot read " + path + " (install the console-data package)");
  std::vector<uint8_t> d;
  uint8_t buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) d.insert(d.end(), buf, buf + n);
  gzclose(f);
  if (d.size() < 4 || d[0] != 0x36 || d[1] != 0x04 || d[3] != 16) fail(path + " is not an 8x16 PSF font");
  const int count = (d[2] & 1) ? 512 : 256;
  std::size_t pos = 4;
  if (d.size() < pos + count * 16u) fail(path + " is cut short");
  Psf psf;
  for (int g = 0; g < count; ++g, pos += 16) psf.glyphs.emplace_back(d.begin() + pos, d.begin() + pos + 16);
  if (d[2] & 2) {
    for (int g = 0; g < count && pos + 1 < d.size();) {
      const uint16_t u = static_cast<uint16_t>(d[pos] | d[pos + 1] << 8);
      pos += 2;
      if (u == 0xFFFF) {
        ++g;
      } else if (u != 0xFFFE) {
        psf.by_unicode.emplace(u, g);
      }
    }
  }
  return psf;
}

std::vector<uint8_t> build_slot0(const Psf& own, const Psf& fallback) {
  std::vector<uint8_t> slot(4096, 0);
  for (int ch = 1; ch < 256; ++ch) {
    const bool shared = ch < 128 || (ch >= 176 && ch <= 223) || (ch >= 248 && ch <= 251) || ch >= 254;
    const std::vector<uint8_t>* glyph = nullptr;
    if (shared) {
      glyph = &own.glyphs[ch];
    } else {
      auto it = fallback.by_unicode.find(vpc::kCp437ToUnicode[ch]);
      if (it == fallback.by_unicode.end()) fail("the fallback font lacks character " + std::to_string(ch));
      glyph = &fallback.glyphs[it->second];
    }
    std::copy(glyph->begin(), glyph->end(), slot.begin() + ch * 16);
  }
  return slot;
}

void emit(std::FILE* out, const char* declaration, const std::vector<uint8_t>& bytes) {
  std::fprintf(out, "%s = {", declaration);
  for (std::size_t i = 0; i < bytes.size(); ++i) std::fprintf(out, "%s%u,", i % 24 ? "" : "\n ", bytes[i]);
  std::fprintf(out, "\n};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: loadergen LOGO.png SCROLL.txt SLOT0.psf.gz FALLBACK.psf.gz OUTPUT.cpp\n");
    return 2;
  }
  const auto picture = read_logo(argv[1]);
  const auto text = read_scroll_text(argv[2]);
  auto slots = build_slot0(read_psf(argv[3]), read_psf(argv[4]));
  slots.resize(5 * 4096, 0);

  std::FILE* out = std::fopen(argv[5], "w");
  if (!out) fail(std::string("cannot write ") + argv[5]);
  std::fprintf(out, "// Generated by tools/loadergen from loader/content. Do not edit.\n");
  std::fprintf(out, "#include \"loader/loader.h\"\nnamespace loader {\n");
  emit(out, "const PictureBlock kPictureBlock", picture);
  emit(out, "const std::array<uint8_t, 5 * 4096> kFontSlots", slots);
  emit(out, ("static const uint8_t kScrollTextBytes[" + std::to_string(text.size()) + "]").c_str(), text);
  std::fprintf(out, "const std::span<const uint8_t> kScrollText{kScrollTextBytes, %zu};\n", text.size());
  std::fprintf(out, "}  // namespace loader\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
