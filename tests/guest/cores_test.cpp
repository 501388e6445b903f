// The tests' own DOS programs on both processor cores, the translating one and the interpreter
// the page runs: each must leave the same screen, palette, files and exit status on either.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "command/command.h"
#include "platform/testing.h"

namespace {

struct CoreCase {
  const char* program;
  const char* command;
  const char* keys = "";
  std::vector<const char*> also = {};  // other programs the folder holds
  vpc::Nanos stop = 3'000'000'000;     // for a program that runs until stopped
  // False where the program runs into bytes it overwrote itself: the cores then end at
  // different places in the garbage, with the same status.
  bool same_place = true;
};

// What a user or a later program could tell apart.
struct Outcome {
  vpc::Ended ended{};
  std::optional<int> exit_status;
  int video_mode = 0;
  std::array<uint8_t, 0x8000> text{};
  std::vector<uint8_t> frame;
  std::vector<uint8_t> dac;
  std::map<std::string, std::string> files;
};

Outcome run_on(const std::string& core, const CoreCase& c) {
  vpc::testing::TempDir dir;
  std::vector<std::string> programs{c.program};
  programs.insert(programs.end(), c.also.begin(), c.also.end());
  for (const std::string& p : programs)
    std::filesystem::copy_file(std::filesystem::path(GUEST_PROGRAMS_DIR) / p, dir.path() / p);
  auto r =
      vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", c.keys, dir.str(),
                                c.stop, c.command, [&](vpc::MachineConfig& m) { m.cpu = core; });
  Outcome o;
  o.ended = r.result.ended;
  o.exit_status = r.result.exit_status;
  const vpc::Vga& vga = r.machine->vga();
  o.video_mode = vga.mode;
  o.text = vga.text;
  o.frame.assign(vga.frame_buffer.begin(), vga.frame_buffer.end());
  for (const auto& rgb : vga.dac) o.dac.insert(o.dac.end(), {rgb.r, rgb.g, rgb.b});
  r.machine.reset();
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::ifstream in(entry.path(), std::ios::binary);
    o.files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
  }
  return o;
}

// The first row of text memory where the two differ, as both show it.
std::string first_text_difference(const Outcome& a, const Outcome& b) {
  for (int row = 0; row < 50; ++row) {
    const auto* ra = a.text.data() + row * 160;
    const auto* rb = b.text.data() + row * 160;
    if (std::equal(ra, ra + 160, rb)) continue;
    std::string sa, sb;
    for (int i = 0; i < 160; i += 2) sa += static_cast<char>(ra[i] >= 32 && ra[i] < 127 ? ra[i] : '.');
    for (int i = 0; i < 160; i += 2) sb += static_cast<char>(rb[i] >= 32 && rb[i] < 127 ? rb[i] : '.');
    return "row " + std::to_string(row + 1) + ":\n  unicorn: " + sa + "\n  x86emu:  " + sb;
  }
  return "";
}

class Cores : public ::testing::TestWithParam<CoreCase> {};

TEST_P(Cores, ShowTheSameOnBoth) {
  const CoreCase& c = GetParam();
  const Outcome unicorn = run_on("unicorn", c), x86emu = run_on("x86emu", c);
  EXPECT_EQ(x86emu.ended, unicorn.ended);
  EXPECT_EQ(x86emu.exit_status, unicorn.exit_status);
  EXPECT_EQ(x86emu.video_mode, unicorn.video_mode);
  if (!c.same_place) return;
  EXPECT_TRUE(x86emu.text == unicorn.text) << first_text_difference(unicorn, x86emu);
  EXPECT_TRUE(x86emu.frame == unicorn.frame) << "the graphics planes differ";
  EXPECT_TRUE(x86emu.dac == unicorn.dac) << "the palette differs";
  EXPECT_EQ(x86emu.files, unicorn.files);
}

INSTANTIATE_TEST_SUITE_P(
    Guest, Cores,
    ::testing::Values(
        CoreCase{"HELLO.COM", "/c HELLO.COM"}, CoreCase{"REGS.COM", "/c REGS.COM"},
        CoreCase{"TAIL.COM", "/c tail.com one two"}, CoreCase{"MZRELOC.EXE", "/c MZRELOC"},
        CoreCase{"BADOP.COM", "/c BADOP.COM"}, CoreCase{"BADCALL.COM", "/c BADCALL.COM"},
        CoreCase{"MODE13.COM", "/c MODE13.COM"}, CoreCase{"MODEX.COM", "/c MODEX.COM"},
        CoreCase{"FORTYCOL.COM", "/c FORTYCOL.COM"}, CoreCase{"INT8.COM", "/c INT8.COM"},
        CoreCase{"EXEC.COM", "/c EXEC.COM", "", {"HELLO.COM"}}, CoreCase{"FILE.COM", "/c FILE.COM"},
        CoreCase{"UNKNOWN.COM", "/c UNKNOWN.COM"}, CoreCase{"CHAIN21.COM", "/c CHAIN21.COM"},
        CoreCase{"VERIFY.COM", "/c VERIFY.COM"}, CoreCase{"MEMTOP.COM", "/c MEMTOP.COM"},
        CoreCase{"PARSE.COM", "/c PARSE.COM a/b c"}, CoreCase{"SEEK.COM", "/c SEEK.COM"},
        CoreCase{"MCBFORGE.COM", "/c MCBFORGE.COM"}, CoreCase{"BIGFILE.COM", "/c BIGFILE.COM"},
        CoreCase{"PROTECT.COM", "/c PROTECT.COM"}, CoreCase{"PSP.COM", "/c PSP.COM"},
        CoreCase{"FCB.COM", "/c FCB.COM"}, CoreCase{"CGA4.COM", "/c CGA4.COM"},
        CoreCase{"CGA6.COM", "/c CGA6.COM"}, CoreCase{"MODE400.COM", "/c MODE400.COM"},
        CoreCase{"VBE.COM", "/c VBE.COM"}, CoreCase{"VBELFB.COM", "/c VBELFB.COM"},
        CoreCase{"BDACOLS.COM", "/c BDACOLS.COM"}, CoreCase{"INT29.COM", "/c INT29.COM"},
        CoreCase{"ROMUNK.COM", "/c ROMUNK.COM"}, CoreCase{"DOTS.COM", "/c DOTS.COM"},
        CoreCase{"LOCKUD.COM", "/c LOCKUD.COM"}, CoreCase{"PATCH.COM", "/c PATCH.COM"},
        CoreCase{"SMC.COM", "/c SMC.COM", "", {}, 100'000'000},
        CoreCase{"PUSHLOOP.COM", "/c PUSHLOOP.COM", "", {}, 3'000'000'000, false},
        CoreCase{"HLTWAKE.COM", "/c HLTWAKE.COM"}, CoreCase{"RDTSC.COM", "/c RDTSC.COM"},
        CoreCase{"UNREAL.COM", "/c UNREAL.COM"}, CoreCase{"READLINE.COM", "/c READLINE.COM", "'typed' enter"},
        CoreCase{"KEYWAIT.COM", "/c KEYWAIT.COM", "'x'"}, CoreCase{"IRQ10.COM", "/c IRQ10.COM"},
        CoreCase{"UNHOOKED.COM", "/c UNHOOKED.COM"}, CoreCase{"INTPATCH.COM", "/c INTPATCH.COM"},
        CoreCase{"PLASMA.EXE", "/c PLASMA.EXE", "", {}, 2'000'000'000},
        CoreCase{"PMSWITCH.COM", "/c PMSWITCH.COM"}, CoreCase{"PMUNREAL.COM", "/c PMUNREAL.COM"}),
    [](const auto& info) {
      std::string name = info.param.program;
      return name.substr(0, name.find('.'));
    });

// Where the cores differ, a program must be told so: the translating core has an x87, the
// interpreter none, and the equipment word and a program's own probe say the same on each.
TEST(Cores, TellTheCoprocessorTheyHave) {
  struct Expected {
    const char* core;
    int status;
    const char* shown;
  };
  for (const Expected& e :
       {Expected{"unicorn", 0x3F, "coprocessor: 003F"}, Expected{"x86emu", 0, "coprocessor: 0000"}}) {
    SCOPED_TRACE(e.core);
    const Outcome o = run_on(e.core, CoreCase{"FPU.COM", "/c FPU.COM"});
    EXPECT_EQ(o.exit_status, e.status);
    std::string screen;
    for (std::size_t i = 0; i < 160 * 25; i += 2) screen += static_cast<char>(o.text[i]);
    EXPECT_NE(screen.find(e.shown), std::string::npos) << screen;
  }
}

}  // namespace
