// The processor cores run the same small programs: what each leaves in registers, memory and on
// the port bus, how each hands back interrupts and faults, and how a budget bounds a run. Where
// Unicorn can be opened, the interpreter's results are compared with its own.
#include "platform/cpu/engine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "platform/cpu/instruction_length.h"

namespace vpc::cpu {
namespace {

constexpr uint16_t kSegment = 0x1000;
constexpr uint32_t kBase = kSegment << 4;
constexpr uint32_t kData = 0x300;  // where each program keeps what the test reads

std::unique_ptr<Engine> make_engine(const std::string& name) {
  return name == "x86emu" ? make_x86emu_engine() : make_unicorn_engine();
}

struct Access {
  bool out;
  uint16_t port;
  int size;
  uint32_t value;
  bool operator==(const Access&) const = default;
};

// Answers each IN with a value made from its port and logs every access.
struct PortLog : PortHandler {
  std::vector<Access> log;
  std::function<void(const Access&)> also;
  uint32_t in(uint16_t port, int size) override {
    const uint32_t value = (port * 0x01010101u) ^ 0x5A5A5A5Au;
    log.push_back({false, port, size, value});
    if (also) also(log.back());
    return value;
  }
  void out(uint16_t port, int size, uint32_t value) override {
    log.push_back({true, port, size, value});
    if (also) also(log.back());
  }
};

// Conventional memory with a program loaded at 1000h:0100h, as a COM file is.
struct Guest {
  std::vector<uint8_t> memory = std::vector<uint8_t>(0xA0000);
  std::unique_ptr<Engine> engine;
  PortLog ports;

  Guest(const std::string& core, const std::string& program) : engine(make_engine(core)) {
    std::ifstream file(std::string(ENGINE_PROGRAMS_DIR) + "/" + program + ".bin", std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_FALSE(bytes.empty()) << program;
    std::memcpy(memory.data() + kBase + 0x100, bytes.data(), bytes.size());
    if (!engine->available()) return;
    engine->map_ram(0, 0xA0000, memory.data());
    engine->set_port_handler(&ports);
    Registers r;
    r.cs = r.ds = r.es = r.ss = kSegment;
    r.eip = 0x100;
    r.esp = 0xFFFE;
    engine->set_registers(r);
  }
  uint8_t byte(uint32_t offset) const { return memory[kBase + offset]; }
  uint16_t word(uint32_t offset) const { return static_cast<uint16_t>(byte(offset) | byte(offset + 1) << 8); }
  uint32_t dword(uint32_t offset) const {
    return word(offset) | static_cast<uint32_t>(word(offset + 2)) << 16;
  }
  uint8_t at_ip() { return byte(static_cast<uint16_t>(engine->registers().eip)); }
  RunResult run_to_halt() {
    RunResult r = engine->run(10'000'000);
    EXPECT_EQ(r.reason, StopReason::halted) << r.detail;
    return r;
  }
};

class EngineTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!make_engine(GetParam())->available()) GTEST_SKIP() << GetParam() << " cannot be opened here";
  }
  bool interpreter() const { return GetParam() == "x86emu"; }
};

TEST_P(EngineTest, ComputesWhatTheProgramWrites) {
  Guest g(GetParam(), "compute");
  g.run_to_halt();
  EXPECT_EQ(g.dword(0x310), 338350u);  // the squares of 1 to 100
  EXPECT_EQ(g.dword(0x314), std::rotl(0x12345678u, 8) * 3u);
  EXPECT_EQ(g.word(0x318), 50000 / 7);
  EXPECT_EQ(g.word(0x31A), 50000 % 7);
  EXPECT_EQ(g.byte(0x31C), 0x47);  // 19 + 28 in BCD
  EXPECT_EQ(g.word(0x31E), 0x2222);
  EXPECT_TRUE(g.word(0x320) & Registers::kCarry);  // 8001h + 8001h
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&g.memory[kBase + 0x322]), 16), "sixteen bytes!!!");
  for (int i = 0; i < 16; i += 2) EXPECT_EQ(g.word(0x332 + i), 0xA55A);
  const Registers r = g.engine->registers();
  EXPECT_EQ(r.esi, 0xFFFFFFFDu);
  EXPECT_EQ(r.ax(), 2);
  EXPECT_TRUE(r.zero());
  EXPECT_EQ(r.esp & 0xFFFF, 0xFFFEu);
}

TEST_P(EngineTest, PortAccessesReachTheHandler) {
  Guest g(GetParam(), "ports");
  g.run_to_halt();
  const uint32_t byte_in = (0x60 * 0x01010101u) ^ 0x5A5A5A5Au, word_in = (0x3DA * 0x01010101u) ^ 0x5A5A5A5Au;
  const std::vector<Access> expected = {{true, 0x80, 1, 0x42},
                                        {true, 0x3C8, 2, 0x1234},
                                        {false, 0x60, 1, byte_in},
                                        {false, 0x3DA, 2, word_in},
                                        {true, 0x3DA, 4, 0xDEADBEEF}};
  EXPECT_EQ(g.ports.log, expected);
  EXPECT_EQ(g.byte(0x300), byte_in & 0xFF);
  EXPECT_EQ(g.word(0x301), word_in & 0xFFFF);
}

TEST_P(EngineTest, InterruptsAreHandedBackNotTaken) {
  Guest g(GetParam(), "interrupts");
  RunResult r = g.engine->run(1000);
  ASSERT_EQ(r.reason, StopReason::interrupt);
  EXPECT_EQ(r.vector, 0x21);
  EXPECT_TRUE(r.software);
  EXPECT_EQ(r.executed, 2u);
  Registers regs = g.engine->registers();
  EXPECT_EQ(regs.eip, 0x104u);            // after the INT
  EXPECT_EQ(regs.esp & 0xFFFF, 0xFFFEu);  // nothing pushed: the vector table is the processor's business
  regs.set_ax(0x0005);
  g.engine->set_registers(regs);

  r = g.engine->run(1000);
  ASSERT_EQ(r.reason, StopReason::interrupt);
  EXPECT_EQ(r.vector, 3);
  EXPECT_TRUE(r.software);
  EXPECT_EQ(g.word(0x300), 5);

  r = g.engine->run(1000);
  ASSERT_EQ(r.reason, StopReason::interrupt);
  EXPECT_EQ(r.vector, 0);
  EXPECT_FALSE(r.software);
  EXPECT_EQ(r.executed, 2u);   // the divide did not complete
  EXPECT_EQ(g.at_ip(), 0xF6);  // IP on DIV BL, which raised it
  regs = g.engine->registers();
  regs.eip += 2;
  g.engine->set_registers(regs);
  g.run_to_halt();
}

TEST_P(EngineTest, BudgetBoundsARun) {
  Guest g(GetParam(), "loop");
  RunResult r = g.engine->run(1001);  // MOV, then 500 rounds of DEC and JNZ
  EXPECT_EQ(r.reason, StopReason::budget);
  EXPECT_EQ(r.executed, 1001u);
  EXPECT_EQ(g.engine->registers().ecx, 1000000u - 500);
  uint64_t total = r.executed;
  for (int i = 0; i < 50; ++i) total += g.engine->run(2).executed;
  EXPECT_EQ(g.engine->registers().ecx, 1000000u - 550);
  total += g.run_to_halt().executed;
  EXPECT_EQ(total, 1 + 2 * 1000000u + 1);
  EXPECT_EQ(g.engine->run(0).executed, 0u);
}

TEST_P(EngineTest, InstructionsTheProcessorCarriesOutStopTheRunOnThem) {
  Guest g(GetParam(), "special");
  // The processor's part, as it would do it: RDTSC answers a count of its own, and the LOCK
  // before a register destination is passed over here so that the loop goes on.
  uint64_t ran = 0;
  for (uint16_t round = 1; round <= 3; ++round) {
    RunResult r = g.engine->run(1000);
    ASSERT_EQ(r.reason, StopReason::special) << "round " << round << " " << r.detail;
    ran += r.executed;
    Registers regs = g.engine->registers();
    ASSERT_EQ(g.at_ip(), 0x0F);
    EXPECT_EQ(g.byte(static_cast<uint16_t>(regs.eip) + 1), 0x31);
    regs.eax = 0x1000 + round;
    regs.eip += 2;
    g.engine->set_registers(regs);
    r = g.engine->run(1000);
    ASSERT_EQ(r.reason, StopReason::special) << r.detail;
    ran += r.executed;
    EXPECT_EQ(g.word(0x300), 0x1000 + round);
    regs = g.engine->registers();
    ASSERT_EQ(g.at_ip(), 0xF0);
    regs.eip += 3;
    g.engine->set_registers(regs);
  }
  ran += g.run_to_halt().executed;
  EXPECT_EQ(g.engine->registers().ebx & 0xFFFF, 3u);
  EXPECT_EQ(ran, 1 + 3 * 3 + 1u);  // MOV, then INC, MOV and LOOP three times, then HLT
}

TEST_P(EngineTest, FaultsLeaveIpOnTheInstruction) {
  const struct {
    const char* program;
    Fault fault;
    uint8_t opcode;
    uint64_t executed;
    bool unicorn_ip;  // Unicorn leaves IP at the block's start after an unmapped access
  } cases[] = {{"badop", Fault::invalid_opcode, 0x0F, 2, true},
               {"unmapped", Fault::unmapped_access, 0xA0, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    Guest g(GetParam(), c.program);
    const RunResult r = g.engine->run(1000);
    EXPECT_EQ(r.reason, StopReason::fault);
    EXPECT_EQ(r.fault, c.fault) << r.detail;
    if (c.fault == Fault::invalid_opcode) {
      EXPECT_EQ(r.vector, 6);
    }
    if (interpreter()) {
      EXPECT_EQ(r.executed, c.executed);
    }
    if (interpreter() || c.unicorn_ip) {
      EXPECT_EQ(g.at_ip(), c.opcode);
    }
  }
}

// A decoded window that keeps what is stored in it and answers loads from it.
struct Window : MemoryDevice {
  std::vector<std::pair<uint32_t, uint8_t>> writes;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000);
  uint8_t read(uint32_t address) override { return bytes[address - 0xA0000]; }
  void write(uint32_t address, uint8_t value) override {
    writes.emplace_back(address, value);
    bytes[address - 0xA0000] = value;
  }
};

TEST_P(EngineTest, DecodedMemoryIsReachedByteByByte) {
  Guest g(GetParam(), "video");
  Window window;
  g.engine->map_device(0xA0000, 0x10000, window);
  g.run_to_halt();
  const std::vector<std::pair<uint32_t, uint8_t>> expected = {
      {0xA0010, 0x34}, {0xA0011, 0x12}, {0xA0FFE, 0xDD}, {0xA0FFF, 0xCC}, {0xA1000, 0xBB}, {0xA1001, 0xAA}};
  EXPECT_EQ(window.writes, expected);
  EXPECT_EQ(g.byte(0x300), 0x12);
  // Mapped as plain memory instead, the same stores land in the buffer.
  Guest again(GetParam(), "video");
  again.engine->map_ram(0xA0000, 0x10000, window.bytes.data());
  window.bytes.assign(window.bytes.size(), 0);
  again.run_to_halt();
  EXPECT_EQ(window.bytes[0xFFF], 0xCC);
  EXPECT_EQ(window.bytes[0x1001], 0xAA);
}

TEST_P(EngineTest, StiHoldsInterruptsForOneInstruction) {
  Guest g(GetParam(), "shadow");
  EXPECT_EQ(g.engine->run(2).executed, 2u);
  EXPECT_TRUE(g.engine->interrupt_shadow());
  EXPECT_EQ(g.engine->run(1).executed, 1u);
  EXPECT_FALSE(g.engine->interrupt_shadow());
}

TEST_P(EngineTest, PortHandlerStopsOrThrows) {
  Guest g(GetParam(), "ports");
  uint64_t at_out = 0;
  g.ports.also = [&](const Access& a) {
    if (a.port == 0x80) {
      at_out = g.engine->instructions();
      g.engine->stop();
    }
    if (a.port == 0x60) throw std::runtime_error("the machine stops");
  };
  RunResult r = g.engine->run(1000);
  EXPECT_EQ(r.reason, StopReason::stopped);
  if (interpreter()) {
    EXPECT_EQ(at_out, 1u);      // the MOV before it
    EXPECT_EQ(r.executed, 2u);  // right after the OUT
  }
  EXPECT_GE(at_out, 1u);
  EXPECT_LE(at_out, r.executed);
  EXPECT_EQ(g.engine->instructions(), r.executed);
  EXPECT_THROW(g.engine->run(1000), std::runtime_error);
  g.ports.also = nullptr;
  g.run_to_halt();
  EXPECT_EQ(g.ports.log.back(), (Access{true, 0x3DA, 4, 0xDEADBEEF}));
}

TEST_P(EngineTest, StopInARepeatedOutLosesNoRound) {
  Guest g(GetParam(), "outs");
  g.ports.also = [&](const Access&) { g.engine->stop(); };
  EXPECT_EQ(g.engine->run(1000).reason, StopReason::stopped);
  g.ports.also = nullptr;
  g.run_to_halt();
  const std::vector<Access> expected = {
      {true, 0x3C9, 1, 0x3F}, {true, 0x3C9, 1, 0x20}, {true, 0x3C9, 1, 0x10}, {true, 0x3C9, 1, 0x05}};
  EXPECT_EQ(g.ports.log, expected);
}

TEST_P(EngineTest, CoprocessorAsTheCoreHasIt) {
  Guest g(GetParam(), "fpu");
  const RunResult r = g.engine->run(1000);
  EXPECT_EQ(g.word(0x30C), 1);  // past the probe
  if (interpreter()) {
    // Nothing answers the probe, so the program can tell there is no coprocessor; computing
    // with one stops it on the instruction.
    EXPECT_EQ(g.word(0x300), 0x5A5A);
    EXPECT_EQ(g.word(0x302), 0x5A5A);
    EXPECT_EQ(r.reason, StopReason::fault);
    EXPECT_EQ(r.fault, Fault::no_coprocessor) << r.detail;
    EXPECT_EQ(r.executed, 7u);
    EXPECT_EQ(g.at_ip(), 0xD9);  // FLD
    EXPECT_EQ(g.dword(0x308), 0u);
  } else {
    EXPECT_EQ(r.reason, StopReason::halted);
    EXPECT_EQ(g.word(0x300), 0);
    EXPECT_EQ(g.word(0x302), 0x037F);
    EXPECT_EQ(g.dword(0x308), std::bit_cast<uint32_t>(1.5f));
  }
}

TEST_P(EngineTest, InstructionsOfThe486) {
  Guest g(GetParam(), "ops486");
  const RunResult r = g.engine->run(1000);
  EXPECT_EQ(g.word(0x1100), 0x2222);
  EXPECT_TRUE(g.word(0x1102) & Registers::kZero);
  EXPECT_FALSE(g.word(0x1104) & Registers::kZero);
  EXPECT_EQ(g.dword(0x1106), 0x12345678u);
  EXPECT_EQ(g.engine->registers().ecx, 0x12345678u);
  EXPECT_EQ(g.byte(0x110A), 0x80);
  EXPECT_EQ(g.byte(0x110B), 0x80);
  EXPECT_EQ(g.word(0x110C) & 0x08C1, 0x0881);  // carry, sign, overflow; not zero
  EXPECT_EQ(g.word(0x110E), 0x0010);
  EXPECT_EQ(g.word(0x1110) & 0x08C1, 0x0001);
  EXPECT_EQ(g.word(0x1112), 0xFFF0);
  EXPECT_EQ(g.word(0x1114), 0x0203);  // AH took AL's 2, AL the sum
  EXPECT_EQ(g.word(0x111A), 1);       // the first BOUND let it by
  EXPECT_EQ(r.reason, StopReason::interrupt);
  EXPECT_EQ(r.vector, 5);
  EXPECT_FALSE(r.software);
  EXPECT_EQ(g.at_ip(), 0x62);
}

TEST_P(EngineTest, ShiftCountsAsA386TakesThem) {
  Guest g(GetParam(), "shifts");
  g.run_to_halt();
  EXPECT_EQ(g.word(0x300), 0x2468);           // SHL by 33 is by 1
  EXPECT_EQ(g.word(0x302), 0xFFFF);           // SAR of 8000h by 20
  EXPECT_EQ(g.dword(0x304), 0x01800000u);     // ROR by 40 is by 8
  EXPECT_EQ(g.byte(0x308), 0xFF);             // SAR of 81h by 31
  EXPECT_EQ(g.word(0x309), 0x2340);           // SHLD by 36 is by 4
  EXPECT_EQ(g.engine->registers().cl(), 36);  // CL as the program left it
}

TEST_P(EngineTest, DecimalAdjustAndShiftFlagsAsA386) {
  Guest g(GetParam(), "bcd");
  g.run_to_halt();
  EXPECT_EQ(g.byte(0x300), 0xFA);                  // 0 - 6, no 60h: the carry came in clear
  EXPECT_TRUE(g.word(0x301) & Registers::kCarry);  // the borrow
  EXPECT_TRUE(g.word(0x303) & Registers::kZero);   // AAM left AL 0
  EXPECT_FALSE(g.word(0x305) & 0x0800);            // SAR by 1 cannot overflow
}

TEST_P(EngineTest, FlagsThatTellA286A386AndA486Apart) {
  Guest g(GetParam(), "flags386");
  g.run_to_halt();
  EXPECT_EQ(g.word(0x300) & 0xF000, 0x3000);             // POPF, PUSHF
  EXPECT_EQ(g.dword(0x302) & 0xF000, 0x4000u);           // POPFD, PUSHFD
  EXPECT_EQ(g.word(0x306) & 0xF000, 0x7000);             // IRET
  EXPECT_EQ(g.word(0x308), 0x7002);                      // bit 15 is never set
  EXPECT_TRUE(g.dword(0x30A) & 0x40000);                 // AC, as a 486 keeps it
  EXPECT_EQ(g.engine->registers().eflags & 0xF000, 0u);  // as the program left them
}

INSTANTIATE_TEST_SUITE_P(Cores, EngineTest, testing::Values("x86emu", "unicorn"),
                         [](const auto& info) { return info.param; });

TEST(X86emuEngine, ModelRegistersAreInvalidOpcodes) {
  // A 486 has none; the library's own would let a guest set the count that bounds its runs.
  Guest g("x86emu", "msr");
  const RunResult r = g.engine->run(1000);
  EXPECT_EQ(r.reason, StopReason::fault);
  EXPECT_EQ(r.fault, Fault::invalid_opcode);
  EXPECT_EQ(r.executed, 3u);
  EXPECT_EQ(g.at_ip(), 0x0F);
  EXPECT_EQ(g.engine->run(5).executed, 0u);  // still on it
}

TEST(X86emuEngine, SameResultsAsUnicorn) {
  if (!make_unicorn_engine()->available()) GTEST_SKIP() << "unicorn cannot be opened here";
  for (const char* program : {"compute", "ports", "interrupts", "video", "ops486"}) {
    SCOPED_TRACE(program);
    Guest a("x86emu", program), b("unicorn", program);
    Window wa, wb;
    a.engine->map_device(0xA0000, 0x10000, wa);
    b.engine->map_device(0xA0000, 0x10000, wb);
    for (int step = 0; step < 8; ++step) {
      const RunResult ra = a.engine->run(100000), rb = b.engine->run(100000);
      EXPECT_EQ(ra.reason, rb.reason);
      EXPECT_EQ(ra.executed, rb.executed);
      EXPECT_EQ(ra.vector, rb.vector);
      if (ra.reason == StopReason::halted || ra.reason != rb.reason) break;
      if (ra.reason == StopReason::interrupt && !ra.software) {
        // Past the instruction that raised it, on both.
        for (Guest* g : {&a, &b}) {
          Registers r = g->engine->registers();
          r.eip += static_cast<uint32_t>(instruction_length(&g->memory[kBase + r.eip], 15));
          g->engine->set_registers(r);
        }
      }
    }
    const Registers ra = a.engine->registers(), rb = b.engine->registers();
    EXPECT_EQ(std::tie(ra.eax, ra.ebx, ra.ecx, ra.edx, ra.esi, ra.edi, ra.ebp, ra.esp, ra.eip),
              std::tie(rb.eax, rb.ebx, rb.ecx, rb.edx, rb.esi, rb.edi, rb.ebp, rb.esp, rb.eip));
    EXPECT_EQ(ra.eflags & 0x08D5, rb.eflags & 0x08D5);
    EXPECT_TRUE(a.memory == b.memory);
    EXPECT_EQ(wa.writes, wb.writes);
    EXPECT_EQ(a.ports.log, b.ports.log);
  }
}

}  // namespace
}  // namespace vpc::cpu
