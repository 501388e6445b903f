#include "platform/dos/program_image.h"

#include <algorithm>

namespace vpc::dos {

namespace {

uint16_t word_at(const std::vector<uint8_t>& b, std::size_t at) {
  return at + 1 < b.size() ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
}

// What the new-style header beyond an MZ stub says the program is, or empty for a DOS program.
// A 32-bit program for a DOS extender (LE, LX) is one: its stub is the extender, or starts it.
std::string new_header_kind(const std::vector<uint8_t>& file) {
  if (word_at(file, 0x18) < 0x40 || file.size() < 0x40) return {};
  const uint32_t next = static_cast<uint32_t>(word_at(file, 0x3C) | word_at(file, 0x3E) << 16);
  if (next + 2 > file.size() || next < 0x40) return {};
  const char a = static_cast<char>(file[next]), b = static_cast<char>(file[next + 1]);
  if ((a == 'P' && b == 'E') || (a == 'N' && b == 'E')) return "a Windows program";
  return {};
}

}  // namespace

std::string read_image(const std::vector<uint8_t>& file, Image& image) {
  const bool mz =
      file.size() >= 2 && ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
  if (mz && file.size() < 28) return "a damaged EXE header, cut short";
  if (!mz) {
    // DOS decides by the first two bytes, not by the name: without the header, whatever the
    // name says, the file is a .COM image.
    if (file.size() > 0xFF00) return "a .COM program larger than a segment";
    image.bytes = file;
    return {};
  }
  image.exe = true;
  if (std::string kind = new_header_kind(file); !kind.empty()) return kind;
  const uint16_t last = word_at(file, 2), pages = word_at(file, 4), count = word_at(file, 6);
  const uint16_t header = word_at(file, 8), reloc_at = word_at(file, 0x18);
  std::size_t size = static_cast<std::size_t>(pages) * 512;
  if (last) size = size - 512 + last;
  size = std::min(size, file.size());
  const std::size_t start = static_cast<std::size_t>(header) * 16;
  if (start > size) return "a damaged EXE header";
  image.bytes.assign(file.begin() + static_cast<long>(start), file.begin() + static_cast<long>(size));
  image.min_paragraphs = word_at(file, 0x0A);
  image.max_paragraphs = word_at(file, 0x0C);
  image.ss = word_at(file, 0x0E);
  image.sp = word_at(file, 0x10);
  image.ip = word_at(file, 0x14);
  image.cs = word_at(file, 0x16);
  for (uint16_t i = 0; i < count; ++i) {
    const std::size_t at = reloc_at + i * 4u;
    if (at + 4 > file.size()) return "a damaged relocation table";
    image.relocations.emplace_back(word_at(file, at), word_at(file, at + 2));
  }
  return {};
}

}  // namespace vpc::dos
