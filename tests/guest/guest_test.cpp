// DOS programs on the processor, started by the command interpreter as a user would: what they
// leave on the screen, in files and in the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "command/command.h"
#include "platform/dos/dos.h"
#include "platform/testing.h"

namespace {

using vpc::testing::screen_row;

std::string trimmed_row(const vpc::Machine& m, int row) {
  std::string s = screen_row(m, row);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// A folder holding the named test programs.
struct Pack {
  vpc::testing::TempDir dir;
  explicit Pack(std::initializer_list<const char*> programs) {
    for (const char* p : programs)
      std::filesystem::copy_file(std::filesystem::path(GUEST_PROGRAMS_DIR) / p, dir.path() / p);
  }
};

vpc::testing::Run run(const Pack& pack, std::string_view command, std::string_view keys = "",
                      vpc::Nanos stop = vpc::kNever) {
  return vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", keys,
                                   pack.dir.str(), stop, command);
}

struct ScreenCase {
  const char* program;
  const char* command;
  int status;
  std::vector<const char*> rows;  // from row 1
  const char* keys = "";
  std::vector<const char*> also = {};  // other programs the folder holds
};

class Programs : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(Programs, ShowWhatTheyMustAndEndWithTheirStatus) {
  const ScreenCase& c = GetParam();
  Pack pack{c.program};
  for (const char* p : c.also)
    std::filesystem::copy_file(std::filesystem::path(GUEST_PROGRAMS_DIR) / p, pack.dir.path() / p);
  auto r = run(pack, c.command, c.keys);
  EXPECT_EQ(r.result.ended, vpc::Ended::exit);
  EXPECT_EQ(r.result.exit_status, c.status);
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    // A row ending in '*' is matched up to there.
    std::string want = c.rows[i], got = trimmed_row(*r.machine, static_cast<int>(i) + 1);
    if (!want.empty() && want.back() == '*') {
      want.pop_back();
      got = got.substr(0, want.size());
    }
    EXPECT_EQ(got, want) << "row " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Guest, Programs,
    ::testing::Values(
        ScreenCase{"HELLO.COM", "/c HELLO.COM", 42, {"Hello from the processor"}},
        // Start registers as DOS sets them, and RET from the start reaching INT 20h.
        ScreenCase{"REGS.COM", "/c REGS.COM", 0, {"checked"}},
        ScreenCase{"TAIL.COM", "/c tail.com one two", 8, {" one two|C:\\TAIL.COM"}},
        // Segment fixups of an MZ header: its data and a far routine.
        ScreenCase{"MZRELOC.EXE", "/c MZRELOC", 42, {"relocated!"}},
        // The machine ends a program that runs into an invalid opcode and carries on.
        ScreenCase{
            "BADOP.COM", "/c BADOP.COM", 255, {"before the fault", "", "BADOP.COM: invalid opcode at *"}},
        // One the processor library itself once could not translate, ending the host with it.
        ScreenCase{"BADCALL.COM",
                   "/c BADCALL.COM",
                   255,
                   {"before the fault", "", "BADCALL.COM: invalid opcode at *"}},
        // A timer handler of its own that chains to the BIOS's: both count the same ticks.
        ScreenCase{"INT8.COM", "/c INT8.COM", 5, {"five ticks, chained"}},
        // The vertical retrace interrupt on IRQ 2: 70 of them take a second of BIOS ticks.
        ScreenCase{"RETRACE.COM", "/c RETRACE.COM", 18, {}},
        // Left on with nobody to take it, the BIOS ends it and turns it off.
        ScreenCase{"RETRACE0.COM", "/c RETRACE0.COM", 3, {}},
        // A card's interrupt on the slave: in service at both controllers in the program's INT 72h
        // handler (slave, then master), at neither once it sent both EOIs.
        ScreenCase{"IRQ10.COM", "/c IRQ10.COM", 1, {"0004 0004 0000 0000"}},
        // A slave line nobody hooked is ended by the ROM at both controllers: IRQ 5, below the
        // cascade, still reaches the program's handler, nothing stays in service, the BIOS noted
        // the cascade in service at 0040h:006Bh, and the tick counts on.
        ScreenCase{"UNHOOKED.COM", "/c UNHOOKED.COM", 5, {"0001 0000 0000 0004"}},
        // The VESA BIOS's state save and restore around another mode.
        ScreenCase{"VBESTATE.COM", "/c VBESTATE.COM", 0, {}},
        ScreenCase{"VBEPM.COM", "/c VBEPM.COM", 0, {"window through 6Ah, interface"}},
        // A read of standard input waits for the line through the timer's ticks.
        ScreenCase{"READLINE.COM", "/c READLINE.COM", 'x', {"x"}, "wait:500ms 'x' enter"},
        // The timer's interrupt comes between a program's calls through its own INT 21h
        // handler, where the interrupt flag is clear but for the instruction after the IRET.
        ScreenCase{"CHAIN21.COM", "/c CHAIN21.COM", 3, {"ticks came between calls through its own INT 21h"}},
        // A keyboard handler of its own sees the make codes on port 60h; the BIOS's, chained to,
        // buffers the keys.
        ScreenCase{"INT9.COM", "/c INT9.COM", 0, {"1E 30 2E abc"}, "wait:100ms 'a' 'b' 'c'"},
        // The program's own keyboard interrupt sees each key go down and come up, with the
        // shift around its key, and the BIOS still buffers the keys it passes on.
        ScreenCase{"KEYCODES.COM",
                   "/c KEYCODES.COM",
                   8,
                   {"1E 9E 2A 1E 9E AA 48 C8", "1E61 1E41 4800"},
                   "wait:100ms 'a' 'A' wait:300ms up"},
        // A typed key stays down long enough for a program that reads port 60h once a tick.
        ScreenCase{"ESCPOLL.COM", "/c ESCPOLL.COM", 27, {}, "wait:200ms esc"},
        ScreenCase{"EXEC.COM", "/c EXEC.COM", 7, {" hello|C:\\TAIL.COM", "child said 6"}, "", {"TAIL.COM"}},
        ScreenCase{"FILE.COM", "/c FILE.COM", 20, {"written by a guest"}},
        ScreenCase{"UNKNOWN.COM", "/c UNKNOWN.COM", 0, {"carry and AX=1, twice"}},
        ScreenCase{"VERIFY.COM", "/c VERIFY.COM", 2, {"verify off, on, off"}},
        ScreenCase{"MEMTOP.COM", "/c MEMTOP.COM", 7, {"shrunk and grown back"}},
        ScreenCase{"PARSE.COM", "/c PARSE.COM", 7, {"FOO?????T?T| rest"}},
        // 42h gives the new position from the start in DX:AX, high word in DX.
        ScreenCase{"SEEK.COM", "/c SEEK.COM", 0, {"0000:0014 0001:0002"}},
        // NUL swallows and reads as its end; a full handle table is error 4; a read into text
        // memory shows, and one at FFFF:0310 wraps at 1 MB.
        ScreenCase{"DEVICES.COM", "/c DEVICES.COM", 0, {"0005 0000 8084 0004 wrapped", "Hi"}},
        ScreenCase{"PSP.COM", "/c PSP.COM", 0, {"psp psp 1234"}},
        // What an extender reads of DOS before it starts.
        ScreenCase{"SYSVARS.COM", "/c SYSVARS.COM", 0, {"lists, flags, vectors, overlay"}, "", {"HELLO.COM"}},
        // FCB services answer in AL: FFh where they fail, 1 at the end of the file.
        ScreenCase{
            "FCB.COM", "/c FCB.COM", 0, {"00FF 0000 0000 0000 0000 0080 0000 0001 0000 0001 0000 00FF R"}},
        // The key that ends 0Ch's wait is the key read, not flushed.
        ScreenCase{"FLUSHKEY.COM", "/c FLUSHKEY.COM", 'k', {"k"}, "wait:300ms 'k'"},
        // A memory control block written over with a size past the end of memory: DOS answers
        // error 7 to every call on the chain and halts at the program's exit.
        ScreenCase{"MCBFORGE.COM",
                   "/c MCBFORGE.COM",
                   255,
                   {"0007 0007 0007", "Memory allocation error", "Cannot load COMMAND, system halted"}},
        // Handles 0-4 are the devices, and standard output is a file where > sent it.
        ScreenCase{"IOCTL.COM", "/c IOCTL.COM", 0, {"80D3 80D3 80D3 80D3 80D3"}},
        ScreenCase{"IOCTL.COM", "/c IOCTL.COM > OUT.TXT", 0, {"80D3 0002 80D3 80D3 80D3"}},
        // Instructions a 486 refuses go to the program's own handler, or end it.
        ScreenCase{
            "LOCKUD.COM", "/c LOCKUD.COM", 255, {"refused 2 times", "", "LOCKUD.COM: invalid opcode at *"}},
        // LOCK before a register operand in code written as it runs, where the processor library
        // itself meets it.
        ScreenCase{"LOCKREG.COM", "/c LOCKREG.COM", 255, {"", "LOCKREG.COM: invalid opcode at *"}},
        // Code read from a file over code that already ran is what runs next.
        ScreenCase{"REREAD.COM", "/c REREAD.COM", 0, {"12"}, "", {"CODE.BIN"}},
        // A routine patched by its program after it ran runs as patched.
        ScreenCase{"PATCH.COM", "/c PATCH.COM", 0, {"ABC"}},
        // An INT that its handler writes over with other instructions, returning onto them, runs
        // as those instructions from then on, and the handler is called once for each.
        ScreenCase{"INTPATCH.COM", "/c INTPATCH.COM", 4, {"0028 0004"}},
        // HLT sleeps until an interrupt is taken: the timer's, once a tick.
        ScreenCase{"HLTWAKE.COM", "/c HLTWAKE.COM", 5, {"woke 05 times in 5 ticks"}},
        // To protected mode and back with a 4 GB segment kept; extended memory behind the A20 gate.
        ScreenCase{"UNREAL.COM", "/c UNREAL.COM", 0, {"unreal: 2 MB, A20 open and closed"}},
        // An interrupt in protected mode is more than the processor takes: without a bridge the
        // interpreter says so.
        ScreenCase{"PMODE.COM",
                   "/c PMODE.COM",
                   255,
                   {"", "PMODE.COM: a triple fault shut the processor down at 0C0A:0109*"}},
        // A change to ring 0 with no TSS to take its stack from ends the program, not the machine.
        ScreenCase{"PMNOTSS.COM",
                   "/c PMNOTSS.COM",
                   255,
                   {"", "PMNOTSS.COM: a triple fault shut the processor down at 003B:019F*"}},
        // Memory the machine does not have, read in protected mode: where, with EIP whole.
        ScreenCase{"PMNOMEM.COM",
                   "/c PMNOMEM.COM",
                   255,
                   {"", "PMNOMEM.COM: memory the machine does not have used at 0008:00000180*"}}),
    [](const auto& info) {
      std::string n = info.param.program;
      const bool redirected = std::string_view(info.param.command).find('>') != std::string_view::npos;
      return n.substr(0, n.find('.')) + (redirected ? "Redirected" : "");
    });

TEST(Guest, AFileWrittenIsThereWithItsBytes) {
  Pack pack{"FILE.COM"};
  auto r = run(pack, "/c FILE.COM");
  EXPECT_EQ(pack.dir.read("OUT.TXT"), "written by a guest\r\n");
  // What the dump tells of the program: its name and status, and where it ended (its INT 21h).
  ASSERT_TRUE(r.machine->dos().last_guest());
  EXPECT_EQ(r.machine->dos().last_guest()->program, "FILE.COM");
  EXPECT_EQ(r.machine->dos().last_guest()->status, 20);
  const uint32_t at = r.machine->dos().last_guest()->address;
  EXPECT_EQ(r.machine->memory()[((at >> 16) * 16 + (at & 0xFFFF) - 2) & 0xFFFFF], 0xCD);
}

TEST(Guest, WhatCannotRunAndUnknownServicesAreTracedOnce) {
  Pack pack{"UNKNOWN.COM"};
  {
    // An MZ stub before a Windows program's header.
    std::vector<char> win(0x44, 0);
    win[0] = 'M', win[1] = 'Z', win[0x18] = 0x40, win[0x3C] = 0x40, win[0x40] = 'P', win[0x41] = 'E';
    std::ofstream(pack.dir.path() / "WIN.EXE", std::ios::binary).write(win.data(), 0x44);
  }
  std::vector<vpc::TraceEvent> events;
  auto keep = [&events](vpc::MachineConfig& c) {
    c.trace = [&events](const vpc::TraceEvent& e) { events.push_back(e); };
  };
  vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", "", pack.dir.str(),
                            vpc::kNever, "/c UNKNOWN.COM", keep);
  vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", "", pack.dir.str(),
                            vpc::kNever, "/c WIN.EXE", keep);
  auto field = [](const vpc::TraceEvent& e, const char* name) {
    for (const auto& [n, v] : e.fields)
      if (n == name) return std::get<std::string>(v);
    return std::string();
  };
  int unknown = 0, cannot = 0;
  for (const auto& e : events) {
    if (e.event == "unknown_service") {
      ++unknown;
      EXPECT_EQ(field(e, "function"), "EEh");
    }
    if (e.event == "cannot_run") {
      ++cannot;
      EXPECT_EQ(field(e, "program"), "WIN.EXE");
      EXPECT_NE(field(e, "reason").find("Windows"), std::string::npos) << field(e, "reason");
    }
  }
  EXPECT_EQ(unknown, 1);
  EXPECT_EQ(cannot, 1);
}

int g_builtin_ran = 0;
int builtin_intro(std::string_view) {
  ++g_builtin_ran;
  pc::stdout_write("the built-in intro\n");
  return 7;
}

TEST(BuiltinMark, TheMarkNotTheNameRunsTheBuiltInProgram) {
  const std::filesystem::path programs(GUEST_PROGRAMS_DIR);
  const struct {
    const char* file;  // what the folder's LOADER.EXE holds
    int status;
    const char* row;
    int builtin_runs;
  } cases[] = {
      {"STUB_LOADER.EXE", 7, "the built-in intro", 1},
      {"STUB_NOSUCH.EXE", 1, "NOSUCH.EXE is part of an art pack and runs on its virtual PC only.", 0},
      {"MZRELOC.EXE", 42, "relocated!", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    vpc::testing::TempDir dir;
    std::filesystem::copy_file(programs / c.file, dir.path() / "LOADER.EXE");
    g_builtin_ran = 0;
    auto r = vpc::testing::run_program(
        {{"COMMAND.COM", &command_main, 0x0400}, {"LOADER.EXE", &builtin_intro, 0x1000}}, "COMMAND.COM", "",
        dir.str(), vpc::kNever, "/c LOADER.EXE");
    EXPECT_EQ(r.result.exit_status, c.status);
    EXPECT_EQ(trimmed_row(*r.machine, 1), c.row);
    EXPECT_EQ(g_builtin_ran, c.builtin_runs);
  }
}

}  // namespace

namespace {

// A program of the table run over a folder that holds what `prepare` puts there, on a disk of
// `disk` bytes free.
struct FolderCase {
  const char* name;
  const char* program;
  uint64_t disk;
  std::function<void(const vpc::testing::TempDir& pack, const std::filesystem::path& outside)> prepare;
  const char* row;  // row 1
  std::function<void(const vpc::testing::TempDir& pack, const std::filesystem::path& outside)> check;
};

class Folders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(Folders, KeepWhatDosKeeps) {
  const FolderCase& c = GetParam();
  Pack pack{c.program};
  vpc::testing::TempDir outside;
  if (c.prepare) c.prepare(pack.dir, outside.path());
  auto r = vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", "",
                                     pack.dir.str(), vpc::kNever, std::string("/c ") + c.program,
                                     [&](vpc::MachineConfig& config) { config.disk_bytes = c.disk; });
  EXPECT_EQ(r.result.exit_status, 0);
  EXPECT_EQ(trimmed_row(*r.machine, 1), c.row);
  if (c.check) c.check(pack.dir, outside.path());
}

namespace fsys = std::filesystem;

INSTANTIATE_TEST_SUITE_P(
    Guest, Folders,
    ::testing::Values(
        // 64 KB free: 36h counts it in 512-byte clusters; the second write gets what fits.
        FolderCase{"DiskFull",
                   "DISKFULL.COM",
                   65536,
                   {},
                   "0001 0080 0200 0080 9C40 63C0 0000 0001 0000 0200 0080",
                   [](const auto& pack, const auto&) {
                     EXPECT_EQ(fsys::file_size(pack.path() / "FULL.DAT"), 65536u);
                   }},
        // A file stops at 2 GB - 1; a program larger than memory is refused without being read.
        FolderCase{"BigFile",
                   "BIGFILE.COM",
                   4ull << 30,
                   {},
                   "0001 0008",
                   [](const auto& pack, const auto&) {
                     EXPECT_EQ(fsys::file_size(pack.path() / "BIG.EXE"), 0x7FFFFFFFu);
                   }},
        FolderCase{"Protections", "PROTECT.COM", 1 << 20,
                   [](const auto& pack, const auto&) {
                     pack.write("RDONLY.TXT", "keep");
                     fsys::permissions(pack.path() / "RDONLY.TXT",
                                       fsys::perms::owner_read | fsys::perms::group_read);
                     fsys::create_directory(pack.path() / "SUBDIR");
                     pack.write("VICTIM.TXT", "abcdefgh");
                   },
                   "0021 0005 0005 0005 XYZ 0005 ok 0005",
                   [](const auto& pack, const auto&) {
                     EXPECT_EQ(pack.read("RDONLY.TXT"), "keep");
                     EXPECT_TRUE(fsys::is_directory(pack.path() / "SUBDIR"));
                     EXPECT_EQ(pack.read("VICTIM.TXT"), "QQ");
                   }},
        FolderCase{"Links", "LINKS.COM", 1 << 20,
                   [](const auto& pack, const auto& outside) {
                     std::ofstream(outside / "SECRET.TXT") << "secret";
                     fsys::copy_file(fsys::path(GUEST_PROGRAMS_DIR) / "HELLO.COM", outside / "HELLO.COM");
                     fsys::create_symlink(outside / "SECRET.TXT", pack.path() / "LINKF.TXT");
                     fsys::create_symlink(outside / "HELLO.COM", pack.path() / "LINKE.COM");
                     pack.write("REAL.TXT", "real");
                     fsys::create_symlink("REAL.TXT", pack.path() / "INSIDE.TXT");
                   },
                   "0002 ok real0002 ok",
                   [](const auto& pack, const auto& outside) {
                     std::ifstream in(outside / "SECRET.TXT");
                     EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "secret");
                     EXPECT_FALSE(fsys::is_symlink(pack.path() / "LINKF.TXT"));
                     EXPECT_EQ(pack.read("LINKF.TXT"), "new");
                   }},
        // Searches and a rename through FCBs with wildcards: a hidden file only for an extended
        // FCB that asks for it, and it is not renamed with the others.
        FolderCase{"FcbFind", "FCBFIND.COM", 1 << 20,
                   [](const auto& pack, const auto&) {
                     pack.write("A.TXT", "a");
                     pack.write("B.TXT", "b");
                     pack.write("C.DAT", "ccccc");
                     pack.write(".H.TXT", "h");
                     fsys::create_directory(pack.path() / "SUB");
                   },
                   "0002 0005 0003 C.DAT 0003 0005 0000 00FF",
                   [](const auto& pack, const auto&) {
                     EXPECT_EQ(pack.read("A.OLD"), "a");
                     EXPECT_EQ(pack.read("B.OLD"), "b");
                     EXPECT_EQ(pack.read(".H.TXT"), "h");
                     EXPECT_FALSE(fsys::exists(pack.path() / "A.TXT"));
                   }},
        // Hidden and archive are the machine's to keep; the moved file is where 56h put it.
        FolderCase{"Attributes", "ATTRS.COM", 1 << 20,
                   [](const auto& pack, const auto&) {
                     pack.write("TOP.TXT", "top");
                     fsys::create_directory(pack.path() / "SUB");
                     pack.write("SUB/OTHER.TXT", "other");
                   },
                   "ok ok 0002 0001 0005 ok",
                   [](const auto& pack, const auto&) {
                     EXPECT_EQ(pack.read("NEW/TOP.TXT"), "top");
                     EXPECT_FALSE(fsys::exists(pack.path() / "TOP.TXT"));
                   }},
        // A folder made, entered, listed with . and .., left by .. past the root; the file made
        // in it stays, read-only on the host.
        FolderCase{"Folders", "FOLDERS.COM", 1 << 20,
                   [](const auto& pack, const auto&) { pack.write("TOP.TXT", "top"); },
                   "ok 0005 ok [SUB ] . .. IN.TXT ok ok [ ] 0003 0005 ok 0005",
                   [](const auto& pack, const auto&) {
                     EXPECT_EQ(pack.read("SUB/IN.TXT"), "IN");
                     EXPECT_EQ(fsys::status(pack.path() / "SUB" / "IN.TXT").permissions() &
                                   (fsys::perms::owner_write | fsys::perms::group_write |
                                    fsys::perms::others_write),
                               fsys::perms::none);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// DOS tells a program's kind by its first two bytes: an .EXE without the MZ header is a .COM.
TEST(Guest, AnExeWithoutTheHeaderRunsAsACom) {
  vpc::testing::TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(GUEST_PROGRAMS_DIR) / "HELLO.COM",
                             dir.path() / "HELLO.EXE");
  auto r = vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", "", dir.str(),
                                     vpc::kNever, "/c HELLO");
  EXPECT_EQ(r.result.exit_status, 42);
  EXPECT_EQ(trimmed_row(*r.machine, 1), "Hello from the processor");
}

}  // namespace

namespace {

// A program in a folder runs with its folder's path in its environment; from inside a folder,
// ..\ reaches the parent's program and PATH the root's.
TEST(Guest, ProgramsInFoldersAndFromThem) {
  Pack pack{"TAIL.COM"};
  std::filesystem::create_directory(pack.dir.path() / "m");
  std::filesystem::copy_file(pack.dir.path() / "TAIL.COM", pack.dir.path() / "m" / "PLAY.COM");
  auto r =
      run(pack, "",
          "'m\\play a' enter 'cd m' enter '..\\tail b' enter 'tail c' enter 'play d' enter 'exit' enter");
  std::vector<std::string> shown;
  for (int row = 1; row <= 25; ++row)
    if (trimmed_row(*r.machine, row).find('|') != std::string::npos)
      shown.push_back(trimmed_row(*r.machine, row));
  EXPECT_EQ(shown, (std::vector<std::string>{" a|C:\\M\\PLAY.COM", " b|C:\\TAIL.COM", " c|C:\\TAIL.COM",
                                             " d|C:\\M\\PLAY.COM"}));
}

}  // namespace

namespace {

// A DOS program's own console output stops at Ctrl+S as the interpreter's does, until the next
// key, which is taken; a Ctrl+C then breaks.
TEST(Guest, CtrlSHoldsAProgramsConsoleOutputUntilTheNextKey) {
  const struct {
    const char* keys;
    bool last_line_shown;
    std::optional<int> status;
  } cases[] = {
      {"", true, 0},
      {"ctrl-s", false, std::nullopt},
      {"ctrl-s wait:500ms 'q'", true, 0},
      {"ctrl-s wait:500ms ctrl-c", false, 0},
  };
  for (const auto& c : cases) {
    Pack pack{"CTRLS.COM"};
    auto r = run(pack, "/c CTRLS.COM", c.keys, 2 * vpc::kSecond);
    bool shown = false;
    for (int row = 1; row <= 25; ++row) shown = shown || trimmed_row(*r.machine, row) == "line 60";
    EXPECT_EQ(shown, c.last_line_shown) << c.keys;
    EXPECT_TRUE(r.machine->key_buffer().empty()) << c.keys;
    EXPECT_EQ(r.result.exit_status, c.status) << c.keys;
  }
}

}  // namespace
