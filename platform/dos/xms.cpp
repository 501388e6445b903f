/*
 * Answers a DOS program's extended memory calls, taking the function from AH and leaving the reply
 * in the registers. Each call is charged virtual time and then goes to one handler, which ends
 * with AX=1, or with AX=0 and an error code in BL, apart from the version, free-memory and gate
 * queries. Handles are slot numbers in a fixed table of blocks. Free space is not stored but
 * worked out from the used slots each time, so blocks must never overlap or leave the pool. Block
 * starts count from the beginning of extended memory, and the physical base is added only for
 * moves and locks.
 */
#include "platform/dos/xms.h"

#include <algorithm>
#include <cstring>

#include "platform/devices/extended_memory.h"
#include "platform/dos/host.h"

namespace vpc::dos {

namespace {

using cpu::Registers;

// The driver's error codes, in BL with AX=0.
constexpr uint8_t kNotImplemented = 0x80;
constexpr uint8_t kHmaInUse = 0x91, kHmaNotAllocated = 0x93, kA20StillOn = 0x94;
constexpr uint8_t kAllAllocated = 0xA0, kNoHandles = 0xA1, kBadHandle = 0xA2;
constexpr uint8_t kBadSourceHandle = 0xA3, kBadSourceOffset = 0xA4;
constexpr uint8_t kBadDestinationHandle = 0xA5, kBadDestinationOffset = 0xA6, kBadLength = 0xA7;
constexpr uint8_t kNotLocked = 0xAA, kLocked = 0xAB, kLockOverflow = 0xAC;
constexpr uint8_t kNoUpperMemory = 0xB1, kBadUpperSegment = 0xB2;

constexpr uint16_t kVersion = 0x0300, kRevision = 0x0350;
constexpr Nanos kCall = 5'000;
constexpr Nanos kPerByte = 40;  // a 486's moves through memory, some 25 MB a second

void ok(Registers& r) { r.set_ax(1); }
// Changes only AX and BL, so a caller that has to report something more, such as DX=0 for the
// largest upper block, sets it separately.
void fail(Registers& r, uint8_t error) {
  r.set_ax(0);
  r.set_bl(error);
}
// Clamps a KB count for the 16-bit functions: 70,000 KB free is reported as 65,535 instead of
// wrapping to 4,464.
uint16_t word(uint32_t v) { return static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF)); }

}  // namespace

ExtendedMemory& Xms::memory() const { return host_.extended_memory(); }

bool Xms::installed() const { return memory().size() > kHmaBytes; }

// AX=4300h is the presence check, answered with AL=80h, and AX=4310h hands back the far entry
// point in ES:BX. Without a driver both are left unclaimed and the registers untouched.
bool Xms::multiplex(Registers& r, uint16_t entry_segment, uint16_t entry_offset) {
  if (!installed()) return false;
  if (r.ax() == 0x4300) {
    r.set_al(0x80);
    return true;
  }
  if (r.ax() == 0x4310) {
    r.es = entry_segment;
    r.set_bx(entry_offset);
    return true;
  }
  return false;
}

// The 8xh functions share their handler with the older ones and differ in register width: 09h
// takes its size from DX, 89h from EDX.
void Xms::call(Registers& r) {
  host_.step(kCall);
  switch (r.ah()) {
    case 0x00: version(r); break;
    case 0x01: fail(r, kHmaInUse); break;         // DOS is loaded high
    case 0x02: fail(r, kHmaNotAllocated); break;  // not to this caller
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07: a20(r); break;
    case 0x08: query(r, false); break;
    case 0x88: query(r, true); break;
    case 0x09: allocate(r, r.dx()); break;
    case 0x89: allocate(r, r.edx); break;
    case 0x0A: release(r); break;
    case 0x0B: move(r); break;
    case 0x0C: lock(r, true); break;
    case 0x0D: lock(r, false); break;
    case 0x0E: info(r, false); break;
    case 0x8E: info(r, true); break;
    case 0x0F: reallocate(r, r.bx()); break;
    case 0x8F: reallocate(r, r.ebx); break;
    case 0x10:
      r.set_dx(0);  // the largest upper block there is
      fail(r, kNoUpperMemory);
      break;
    case 0x11:
    case 0x12: fail(r, kBadUpperSegment); break;
    default: fail(r, kNotImplemented); break;
  }
}

void Xms::version(Registers& r) {
  r.set_ax(kVersion);
  r.set_bx(kRevision);
  r.set_dx(1);  // the high memory area exists
}

void Xms::a20(Registers& r) {
  // Global enable and disable are one switch; local ones count, and the gate stays open while
  // either holds it.
  switch (r.ah()) {
    case 0x03: global_a20_ = true; break;
    case 0x04: global_a20_ = false; break;
    case 0x05: ++local_a20_; break;
    case 0x06:
      // A disable without a matching enable must not take the unsigned count below zero, where it
      // would wrap and hold the gate open.
      if (local_a20_ > 0) --local_a20_;
      break;
    case 0x07:
      r.set_ax(memory().a20() ? 1 : 0);
      r.set_bl(0);
      return;
    default: break;
  }
  const bool open = global_a20_ || local_a20_ > 0;
  memory().set_a20(open);
  // Enabling succeeds at once, while disabling succeeds only if the gate really closed. After two
  // local enables, the first 06h leaves the count at 1 and answers 94h; the second closes the
  // gate, provided the global switch is off.
  if (!open || r.ah() == 0x03 || r.ah() == 0x05)
    ok(r);
  else
    fail(r, kA20StillOn);
}

// Rounded down to a whole KB, since blocks are sized in KB; a trailing part of a KB is never
// handed out.
uint32_t Xms::pool_end() const { return memory().size() / 1024 * 1024; }

// Handles run from 1 to kHandles, one above the slot index, because 0 means conventional memory in
// a move. A released handle gives null until its slot is allocated again.
Xms::Block* Xms::block(uint16_t handle) {
  if (handle == 0 || handle > kHandles) return nullptr;
  Block& b = blocks_[handle - 1];
  return b.used ? &b : nullptr;
}

uint32_t Xms::find_room(uint32_t kb, const Block* except) const {
  // First fit among the gaps between blocks, in address order.
  std::vector<const Block*> taken;
  // Empty blocks hold a handle but no room, so they are left out; their nominal start would
  // otherwise split a gap.
  for (const Block& b : blocks_)
    if (b.used && &b != except && b.kb > 0) taken.push_back(&b);
  std::sort(taken.begin(), taken.end(), [](const Block* a, const Block* b) { return a->start < b->start; });
  // Widened to 64 bits because a 32-bit caller may ask for any number of KB, and the product could
  // wrap to a small size that seems to fit.
  const uint64_t bytes = static_cast<uint64_t>(kb) * 1024;
  uint32_t at = kHmaBytes;
  // With 100 KB at 65,536 and 10 KB at 204,800, the gap from 167,936 is 36 KB: a request for 36 KB
  // gets it, one for 37 KB is tried after the second block, at 215,040.
  for (const Block* b : taken) {
    if (b->start - at >= bytes) return at;
    at = b->start + b->kb * 1024;
  }
  return pool_end() >= at && pool_end() - at >= bytes ? at : ~0u;
}

uint32_t Xms::largest_free(const Block* except) const {
  std::vector<const Block*> taken;
  for (const Block& b : blocks_)
    if (b.used && &b != except && b.kb > 0) taken.push_back(&b);
  std::sort(taken.begin(), taken.end(), [](const Block* a, const Block* b) { return a->start < b->start; });
  uint32_t at = kHmaBytes, largest = 0;
  for (const Block* b : taken) {
    // Starts are sorted and blocks do not overlap, so this unsigned difference cannot go below
    // zero.
    largest = std::max(largest, b->start - at);
    at = b->start + b->kb * 1024;
  }
  if (pool_end() > at) largest = std::max(largest, pool_end() - at);
  return largest / 1024;
}

uint32_t Xms::total_free() const {
  uint32_t used = 0;
  for (const Block& b : blocks_)
    if (b.used) used += b.kb;
  const uint32_t pool = pool_end() > kHmaBytes ? (pool_end() - kHmaBytes) / 1024 : 0;
  return pool - used;
}

int Xms::free_handles() const {
  return static_cast<int>(
      std::count_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return !b.used; }));
}

void Xms::query(Registers& r, bool wide) {
  const uint32_t largest = largest_free(), total = total_free();
  if (wide) {
    r.eax = largest;
    r.edx = total;
    r.ecx = ExtendedMemory::kStart + memory().size() - 1;  // the highest address there is
  } else {
    r.set_ax(word(largest));
    r.set_dx(word(total));
  }
  // Set directly, not through fail(), as AX already carries the largest size, which is itself 0
  // when nothing is free.
  r.set_bl(largest == 0 ? kAllAllocated : 0);
}

void Xms::allocate(Registers& r, uint32_t kb) {
  auto slot = std::find_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return !b.used; });
  if (slot == blocks_.end()) return fail(r, kNoHandles);
  // A zero-size request needs only a free handle, so it succeeds even with the pool full; the
  // block can be grown later.
  const uint32_t at = kb == 0 ? kHmaBytes : find_room(kb, nullptr);
  if (at == ~0u) return fail(r, kAllAllocated);
  *slot = Block{at, kb, 0, true};
  ok(r);
  r.set_dx(static_cast<uint16_t>(slot - blocks_.begin() + 1));
}

void Xms::release(Registers& r) {
  Block* b = block(r.dx());
  if (!b) return fail(r, kBadHandle);
  if (b->locks) return fail(r, kLocked);
  *b = Block{};
  ok(r);
}

void Xms::move(Registers& r) {
  // The move structure at DS:SI: length, source handle and offset, destination handle and
  // offset. Handle 0 means conventional memory, the offset then a segment:offset pair.
  auto byte = [&](int i) {
    // The offset wraps within the segment, as 16-bit addressing does: with SI=FFFEh, byte 4 is
    // read from offset 0002h.
    return host_.read_guest((static_cast<uint32_t>(r.ds) << 4) + static_cast<uint16_t>(r.si() + i));
  };
  auto dword = [&](int i) {
    return static_cast<uint32_t>(byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 | byte(i + 3) << 24);
  };
  const uint32_t length = dword(0);
  struct End {
    uint16_t handle;
    uint32_t offset;
    uint32_t at = 0;  // physical
  };
  End from{static_cast<uint16_t>(byte(4) | byte(5) << 8), dword(6)};
  End to{static_cast<uint16_t>(byte(10) | byte(11) << 8), dword(12)};
  if (length & 1) return fail(r, kBadLength);
  // Where an end lies: 0 when it is sound, else the error for its handle, its offset, or a
  // length that runs past its block.
  auto place = [&](End& e, uint8_t bad_handle, uint8_t bad_offset) -> uint8_t {
    if (e.handle == 0) {
      // 1234h:0010h becomes 12340h + 10h = 12350h. Segment:offset pairs can reach past 1 MB, so
      // the limit below takes in the high memory area.
      e.at = (e.offset >> 16 << 4) + (e.offset & 0xFFFF);
      return e.at + static_cast<uint64_t>(length) > ExtendedMemory::kStart + kHmaBytes ? kBadLength : 0;
    }
    const Block* b = block(e.handle);
    if (!b) return bad_handle;
    const uint64_t size = static_cast<uint64_t>(b->kb) * 1024;
    if (e.offset > size) return bad_offset;
    // The sum is made in 64 bits so that a huge length cannot wrap past the check. An offset equal
    // to the size passes only with length 0.
    if (e.offset + static_cast<uint64_t>(length) > size) return kBadLength;
    e.at = ExtendedMemory::kStart + b->start + e.offset;
    return 0;
  };
  if (uint8_t e = place(from, kBadSourceHandle, kBadSourceOffset)) return fail(r, e);
  if (uint8_t e = place(to, kBadDestinationHandle, kBadDestinationOffset)) return fail(r, e);
  // Charged only once both ends are accepted: 1,024 bytes cost 40,960 ns.
  host_.step(static_cast<Nanos>(length) * kPerByte);
  // Below 1 MB through the guest's view of memory (the video card's windows decode, the ROMs
  // are not written); above, extended memory as the driver sees it with the gate open. An
  // overlap comes out as if copied through a buffer.
  auto read = [&](uint32_t a) -> uint8_t {
    if (a < ExtendedMemory::kStart) return host_.read_guest(a);
    const uint32_t at = a - ExtendedMemory::kStart;
    return at < memory().size() ? memory().bytes()[at] : 0xFF;
  };
  auto write = [&](uint32_t a, uint8_t v) {
    if (a < ExtendedMemory::kStart) return host_.write_guest(a, v);
    const uint32_t at = a - ExtendedMemory::kStart;
    if (at < memory().size()) memory().bytes()[at] = v;
  };
  if (from.at >= ExtendedMemory::kStart && to.at >= ExtendedMemory::kStart) {
    std::memmove(memory().bytes() + (to.at - ExtendedMemory::kStart),
                 memory().bytes() + (from.at - ExtendedMemory::kStart), length);
  } else {
    // Copying 8 bytes from 1000 to 1004 forwards would overwrite 1004 to 1007 before they were
    // read, so the last byte goes first.
    const bool backwards = to.at > from.at && to.at - from.at < length;
    for (uint32_t i = 0; i < length; ++i) {
      const uint32_t k = backwards ? length - 1 - i : i;
      write(to.at + k, read(from.at + k));
    }
  }
  ok(r);
  r.set_bl(0);
}

// A lock pins the block, since release and reallocate refuse while the count is not zero, and this
// keeps the physical address given in DX:BX valid. Locks nest up to 255.
void Xms::lock(Registers& r, bool locking) {
  Block* b = block(r.dx());
  if (!b) return fail(r, kBadHandle);
  if (locking) {
    if (b->locks == 0xFF) return fail(r, kLockOverflow);
    ++b->locks;
    const uint32_t address = ExtendedMemory::kStart + b->start;
    ok(r);
    r.set_dx(static_cast<uint16_t>(address >> 16));
    r.set_bx(static_cast<uint16_t>(address));
    return;
  }
  if (b->locks == 0) return fail(r, kNotLocked);
  --b->locks;
  ok(r);
}

void Xms::info(Registers& r, bool wide) {
  Block* b = block(r.dx());
  if (!b) return fail(r, kBadHandle);
  ok(r);
  r.set_bh(b->locks);
  if (wide) {
    r.set_cx(static_cast<uint16_t>(free_handles()));
    r.edx = b->kb;
  } else {
    r.set_bl(static_cast<uint8_t>(std::min(free_handles(), 0xFF)));
    r.set_dx(word(b->kb));
  }
}

void Xms::reallocate(Registers& r, uint32_t kb) {
  Block* b = block(r.dx());
  if (!b) return fail(r, kBadHandle);
  // Refused even for shrinking, which would not move the block.
  if (b->locks) return fail(r, kLocked);
  if (kb <= b->kb) {
    b->kb = kb;
    return ok(r);
  }
  // Grown where it is when the room after it is free, else moved with its contents.
  const uint32_t at = find_room(kb, b);
  if (at == ~0u) return fail(r, kAllAllocated);
  // The block's own room counted as free, so the new place may overlap the old one and memmove is
  // needed. It must run before start and kb change, as they still describe the old contents.
  if (at != b->start && b->kb > 0)
    std::memmove(memory().bytes() + at, memory().bytes() + b->start, static_cast<std::size_t>(b->kb) * 1024);
  b->start = at;
  b->kb = kb;
  ok(r);
}

}  // namespace vpc::dos
