// What a core keeps of each 4 KB page of the guest's 4 GB: sparse, since a guest has its first
// megabyte and a frame buffer far above it, and looked up in two steps.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace vpc::cpu {

template <typename Page>
class PageTable {
 public:
  static constexpr uint32_t kPageBits = 12;
  static constexpr uint32_t kPageSize = 1u << kPageBits;

  // The page holding `address`, or nullptr where nothing was ever set in its 4 MB.
  const Page* find(uint32_t address) const {
    const Chunk* chunk = chunks_[address >> 22].get();
    return chunk ? &(*chunk)[(address >> kPageBits) & 1023] : nullptr;
  }
  Page& at(uint32_t address) {
    auto& chunk = chunks_[address >> 22];
    if (!chunk) chunk = std::make_unique<Chunk>();
    return (*chunk)[(address >> kPageBits) & 1023];
  }

 private:
  using Chunk = std::array<Page, 1024>;
  std::array<std::unique_ptr<Chunk>, 1024> chunks_;
};

}  // namespace vpc::cpu
