// The processor library underneath the Unicorn core, as our fixes leave it: its buffer of
// translations fills and is flushed under code that stores into itself, whatever the size it
// is given, and a flush gives the buffer's memory back.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * 4;
}

struct Library {
  uc_engine* uc = nullptr;
  std::vector<uint8_t> memory = std::vector<uint8_t>(0x20000);
  explicit Library(uint32_t buffer) {
    EXPECT_EQ(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), UC_ERR_OK);
    if (buffer) uc_ctl_set_tcg_buffer_size(uc, buffer);
    uc_mem_map_ptr(uc, 0, memory.size(), UC_PROT_ALL, memory.data());
  }
  ~Library() { uc_close(uc); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

constexpr uint32_t kCounter = 0x500;  // where the loop counts

// What `l: inc dword [500h] / mov byte [x],90h / x: nop / jmp l`, placed at `at`, has counted
// after `runs` runs of 3,000 instructions, and where it stands then.
struct Counted {
  uint32_t count = 0;
  uint32_t ip = 0;
  bool operator==(const Counted&) const = default;
};

Counted count_rewrites(uint32_t buffer, uint16_t at, int runs) {
  Library lib(buffer);
  constexpr std::size_t kLength = 13;
  uint8_t code[kLength + 1] =
      "\x66\xFF\x06\x00\x05"  // l: inc dword [500h]
      "\xC6\x06xx\x90"        //    mov byte [x], 90h
      "\x90"                  // x: nop
      "\xEB\xF3";             //    jmp l
  const uint16_t x = at + 10;
  code[7] = static_cast<uint8_t>(x);
  code[8] = static_cast<uint8_t>(x >> 8);
  std::memcpy(lib.memory.data() + at, code, kLength);
  uint32_t ip = at;
  for (int i = 0; i < runs; ++i) {
    const uc_err err = uc_emu_start(lib.uc, ip, 0, 0, 3000);
    EXPECT_EQ(err, UC_ERR_OK) << "run " << i;
    if (err != UC_ERR_OK) break;
    uc_reg_read(lib.uc, UC_X86_REG_EIP, &ip);
  }
  Counted c;
  std::memcpy(&c.count, lib.memory.data() + kCounter, sizeof c.count);
  c.ip = ip;
  EXPECT_EQ(0, std::memcmp(lib.memory.data() + at, code, kLength)) << "the loop's bytes changed";
  return c;
}

TEST(UnicornLibrary, CodeThatStoresIntoItselfRunsOnThroughFullBuffers) {
  // In 1 MB the loop's translations fill the buffer some sixty times over; the library's own
  // 1 GB never fills in this many instructions, and the two count alike.
  const struct {
    uint16_t at;
    const char* where;
  } cases[] = {{0x1800, "inside a page"},
               {0x1FF8, "its store across a page boundary"},
               {0x1FFC, "its target on the next page"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const Counted flushed = count_rewrites(1u << 20, c.at, 100);
    EXPECT_GT(flushed.count, 50'000u);
    EXPECT_EQ(flushed, count_rewrites(0, c.at, 100));
  }
}

TEST(UnicornLibrary, AFlushGivesTheBufferBack) {
  Library lib(256u << 20);
  const uint8_t loop[] = {0x40, 0xEB, 0xFD};  // inc ax / jmp
  std::memcpy(lib.memory.data() + 0x1000, loop, sizeof loop);
  ASSERT_EQ(uc_emu_start(lib.uc, 0x1000, 0, 0, 3000), UC_ERR_OK);
  const long before = resident_kb();
  ASSERT_EQ(uc_ctl_flush_tb(lib.uc), UC_ERR_OK);
  EXPECT_LT(resident_kb() - before, 16 * 1024) << "the flush wrote over the whole 256 MB";
  // And what runs after the flush is translated again.
  uint32_t ip = 0x1000;
  ASSERT_EQ(uc_reg_write(lib.uc, UC_X86_REG_EIP, &ip), UC_ERR_OK);
  uint32_t ax = 0;
  uc_reg_write(lib.uc, UC_X86_REG_EAX, &ax);
  ASSERT_EQ(uc_emu_start(lib.uc, 0x1000, 0, 0, 200), UC_ERR_OK);
  uc_reg_read(lib.uc, UC_X86_REG_EAX, &ax);
  EXPECT_EQ(ax & 0xFFFF, 100u);
}

}  // namespace
