/*
 * Snapshots pages of guest memory so that a byte comparison reveals later writes; a page is listed
 * exactly while its copy exists.
 */
#include "platform/cpu/code_pages.h"

#include <cstring>

namespace vpc::cpu {

CodePages::CodePages(const uint8_t* memory, uint32_t bytes) : memory_(memory), copies_(bytes / kPageBytes) {}

void CodePages::keep(uint32_t page) {
  // The buffer must exist before renew, which only copies into it.
  copies_[page] = std::make_unique<uint8_t[]>(kPageBytes);
  renew(page);
  pages_.push_back(page);
}

bool CodePages::differs(uint32_t page) const {
  return std::memcmp(copies_[page].get(), memory_ + page * kPageBytes, kPageBytes) != 0;
}

void CodePages::renew(uint32_t page) {
  std::memcpy(copies_[page].get(), memory_ + page * kPageBytes, kPageBytes);
}

void CodePages::clear() {
  for (uint32_t page : pages_) copies_[page].reset();
  pages_.clear();
}

}  // namespace vpc::cpu
