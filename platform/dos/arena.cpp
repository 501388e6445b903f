/*
 * Keeps a chain of 16-byte headers in guest memory, each just ahead of the paragraphs it
 * describes, so the next header stands at header + 1 + size. The object holds no copy of the
 * chain: lookups walk it from first_ and see the headers as they are then. Callers name a block by
 * its segment, header + 1, which header_of turns back into a header. Owner 0 marks a block free.
 */
#include "platform/dos/arena.h"

#include <algorithm>
#include <cstring>

namespace vpc {

namespace {
constexpr uint8_t kMiddle = 'M', kLast = 'Z';
}

// The arena begins as one free last block: from 0x7FF to 0xA000 it has 0x9800 paragraphs, one
// being spent on the header.
Arena::Arena(uint8_t* memory, uint16_t first, uint16_t end) : memory_(memory), first_(first), end_(end) {
  write(first, kLast, 0, static_cast<uint16_t>(end - first - 1));
}

Arena::Block Arena::read(uint16_t header) const {
  const uint8_t* p = memory_ + header * 16u;
  return {header, p[0], static_cast<uint16_t>(p[1] | p[2] << 8), static_cast<uint16_t>(p[3] | p[4] << 8)};
}

// Bytes 8 to 15 hold the name from set_name; a block written as free loses it, a resized one keeps
// it.
void Arena::write(uint16_t header, uint8_t kind, uint16_t owner, uint16_t size) {
  uint8_t* p = memory_ + header * 16u;
  p[0] = kind;
  p[1] = owner & 0xFF;
  p[2] = owner >> 8;
  p[3] = size & 0xFF;
  p[4] = size >> 8;
  if (owner == 0) std::memset(p + 8, 0, 8);
}

bool Arena::sound(const Block& b) const {
  return (b.kind == kMiddle || b.kind == kLast) && b.header + 1u + b.size <= end_;
}

// A chain damaged by a program that wrote over a header ends the walk where the damage is, so
// that nothing is handed out from memory that is not known to be free. Each step goes up, and
// never past the end, so a walk ends whatever the headers say.
std::optional<Arena::Block> Arena::first_block() const {
  const Block b = read(first_);
  if (!sound(b)) return std::nullopt;
  return b;
}

std::optional<Arena::Block> Arena::next_block(const Block& b) const {
  if (b.kind == kLast) return std::nullopt;
  const uint32_t at = b.header + 1u + b.size;
  if (at >= end_) return std::nullopt;
  const Block n = read(static_cast<uint16_t>(at));
  if (!sound(n)) return std::nullopt;
  return n;
}

// A walk cut short by a bad header meets no last block, and a last block in the wrong place does
// not reach end_; both give false.
bool Arena::intact() const {
  for (auto b = first_block(); b; b = next_block(*b)) {
    if (b->kind == kLast) return b->header + 1u + b->size == end_;
  }
  return false;
}

std::optional<uint16_t> Arena::header_of(uint16_t segment) const {
  for (auto b = first_block(); b; b = next_block(*b)) {
    if (b->header + 1 == segment) return b->header;
  }
  return std::nullopt;
}

void Arena::merge_free() {
  auto b = first_block();
  while (b) {
    const auto next = next_block(*b);
    if (!next) return;
    // The sum gains the paragraph of the header that disappears: 5 and 3 give 9. The same block is
    // then read again, so a whole run folds together, and taking next's kind keeps the end mark.
    if (b->owner == 0 && next->owner == 0 && b->size + 1u + next->size <= 0xFFFFu) {
      write(b->header, next->kind, 0, static_cast<uint16_t>(b->size + 1 + next->size));
      b = read(b->header);
      continue;
    }
    b = next;
  }
}

std::optional<uint16_t> Arena::allocate(uint16_t paragraphs, uint16_t owner, uint16_t* largest) {
  merge_free();
  for (auto b = first_block(); b; b = next_block(*b)) {
    if (b->owner != 0 || b->size < paragraphs) continue;
    // Asking 40 of a free 100 at header 0x7FF puts a header for the other 59 at 0x828. The rest
    // inherits the kind, since it may now be the last block.
    if (b->size > paragraphs) {
      write(static_cast<uint16_t>(b->header + 1 + paragraphs), b->kind, 0,
            static_cast<uint16_t>(b->size - paragraphs - 1));
      write(b->header, kMiddle, owner, paragraphs);
    } else {
      write(b->header, b->kind, owner, paragraphs);
    }
    return static_cast<uint16_t>(b->header + 1);
  }
  if (largest) *largest = this->largest();
  return std::nullopt;
}

bool Arena::resize(uint16_t segment, uint16_t paragraphs, uint16_t* largest) {
  merge_free();
  const auto header = header_of(segment);
  if (!header) {
    if (largest) *largest = 0;
    return false;
  }
  Block b = read(*header);
  uint32_t room = b.size;
  // With free blocks already joined, one look ahead is enough. A block of 10 before a free 20 has
  // room for 31, as the header between them is absorbed too.
  if (const auto next = next_block(b); next && next->owner == 0 && room + 1u + next->size <= 0xFFFFu) {
    room += 1u + next->size;
    b.kind = next->kind;
  }
  if (paragraphs > room) {
    if (largest) *largest = static_cast<uint16_t>(room);
    return false;
  }
  if (room > paragraphs) {
    write(static_cast<uint16_t>(b.header + 1 + paragraphs), b.kind, 0, static_cast<uint16_t>(room - paragraphs - 1));
    write(b.header, kMiddle, b.owner, paragraphs);
  } else {
    write(b.header, b.kind, b.owner, paragraphs);
  }
  return true;
}

bool Arena::free(uint16_t segment) {
  const auto header = header_of(segment);
  if (!header) return false;
  const Block b = read(*header);
  if (b.owner == 0) return false;
  write(b.header, b.kind, 0, b.size);
  merge_free();
  return true;
}

void Arena::free_owned(uint16_t owner) {
  for (auto b = first_block(); b; b = next_block(*b)) {
    // Size and kind stay the same, so the walk can go on from b; joining blocks has to wait until
    // it is over.
    if (b->owner == owner) write(b->header, b->kind, 0, b->size);
  }
  merge_free();
}

uint16_t Arena::largest() const {
  uint16_t best = 0;
  for (auto b = first_block(); b; b = next_block(*b)) {
    if (b->owner == 0) best = std::max(best, b->size);
  }
  return best;
}

void Arena::set_name(uint16_t segment, const char* name8) {
  if (auto header = header_of(segment)) {
    uint8_t* p = memory_ + *header * 16u + 8;
    std::memset(p, 0, 8);
    for (int i = 0; i < 8 && name8[i]; ++i) p[i] = static_cast<uint8_t>(name8[i]);
  }
}

// run_process needs this because a block that owns itself learns its segment only after the
// allocation.
void Arena::set_owner(uint16_t segment, uint16_t owner) {
  if (auto header = header_of(segment)) {
    uint8_t* p = memory_ + *header * 16u;
    p[1] = owner & 0xFF;
    p[2] = owner >> 8;
  }
}

std::optional<uint16_t> Arena::owner(uint16_t segment) const {
  if (auto header = header_of(segment)) return read(*header).owner;
  return std::nullopt;
}

// 0 means no such block as well as an empty one.
uint16_t Arena::size(uint16_t segment) const {
  if (auto header = header_of(segment)) return read(*header).size;
  return 0;
}

}  // namespace vpc
