// The pages of guest memory that hold code the processor library has translated, with a copy of
// each as it was translated. The library sees the guest's own stores into such a page, but not
// what the machine writes there (a program loaded, a file read, a BIOS buffer filled): before the
// guest runs again, a page that differs from its copy has its translations dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vpc::cpu {

class CodePages {
 public:
  static constexpr uint32_t kPageBytes = 0x1000;

  CodePages(const uint8_t* memory, uint32_t bytes);

  // Code at physical `address` is being translated.
  void translated(uint32_t address) {
    const uint32_t page = address / kPageBytes;
    if (page < copies_.size() && !copies_[page]) keep(page);
  }
  // Every page that differs from its copy: `drop(start, end)` for each, and a new copy.
  template <typename Drop>
  void changed(Drop&& drop) {
    for (uint32_t page : pages_) {
      if (!differs(page)) continue;
      drop(page * kPageBytes, (page + 1) * kPageBytes);
      renew(page);
    }
  }
  // Every translation was dropped.
  void clear();
  std::size_t count() const { return pages_.size(); }

 private:
  void keep(uint32_t page);
  bool differs(uint32_t page) const;
  void renew(uint32_t page);

  const uint8_t* memory_;
  std::vector<std::unique_ptr<uint8_t[]>> copies_;  // by page number; null where no code is
  std::vector<uint32_t> pages_;
};

}  // namespace vpc::cpu
