// The DOS memory arena: the chain of memory control blocks in guest memory from which DOS gives
// out conventional memory (48h, 49h, 4Ah and EXEC), shared by the built-in programs and the DOS
// programs on the processor, so that both see the same free memory.
#pragma once

#include <cstdint>
#include <optional>

namespace vpc {

class Arena {
 public:
  // The chain starts with a block header at `first` and ends below `end` (segments).
  Arena(uint8_t* memory, uint16_t first, uint16_t end);

  // First fit, as DOS allocates by default. On failure `largest` is the largest free block.
  std::optional<uint16_t> allocate(uint16_t paragraphs, uint16_t owner, uint16_t* largest);
  // Grows or shrinks the block at `segment` in place; on failure `largest` is what it can have.
  bool resize(uint16_t segment, uint16_t paragraphs, uint16_t* largest);
  bool free(uint16_t segment);
  void free_owned(uint16_t owner);
  uint16_t largest() const;
  void set_name(uint16_t segment, const char* name8);
  void set_owner(uint16_t segment, uint16_t owner);
  // The owner recorded for a block, 0 when free; nullopt when `segment` starts no block.
  std::optional<uint16_t> owner(uint16_t segment) const;
  uint16_t size(uint16_t segment) const;
  // Whether the chain still leads from the first header to the last block at the end, as DOS
  // checks it: a program that wrote over a header has destroyed it (DOS's error 7).
  bool intact() const;

 private:
  struct Block {
    uint16_t header;
    uint8_t kind;
    uint16_t owner;
    uint16_t size;
  };
  Block read(uint16_t header) const;
  // A header that is one and whose block ends inside the arena.
  bool sound(const Block& b) const;
  std::optional<Block> first_block() const;
  std::optional<Block> next_block(const Block& b) const;
  void write(uint16_t header, uint8_t kind, uint16_t owner, uint16_t size);
  void merge_free();
  std::optional<uint16_t> header_of(uint16_t segment) const;

  uint8_t* memory_;
  uint16_t first_;
  uint16_t end_;
};

}  // namespace vpc
