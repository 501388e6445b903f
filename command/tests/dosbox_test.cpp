// DOS programs that need more than our processor through DOSBox: a tiny MZ program, assembled
// here, that takes an interrupt in protected mode, run on the interpreter core, which takes none
// there. Where someone sees the run (a display, a live front end) it runs in DOSBox and its status
// comes back while our screen says where it went; a scripted run never hands it over and the
// interpreter says it cannot execute it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "command/command.h"
#include "platform/testing.h"

// The session bus library keeps an allocation for the life of the process; SDL asks it for the
// screen saver and input method services while the tests look for a display. (Read only by the
// leak checker of sanitized builds.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace host {
vpc::ForeignRunner dosbox_runner();
}

namespace {

// Switches to 16-bit protected mode with tables of its own, takes INT 30h through its IDT, comes
// back to real mode, prints a line through DOS and ends with status 7.
constexpr const char* kTinySource = R"(
        org 0
header: db 'MZ'
        dw (end - header) % 512, (end - header + 511) / 512
        dw 0, 2, 0x10, 0xFFFF, 0, 0x200, 0, 0, 0, 0x1C, 0
        times 32 - ($ - header) db 0
code:   push cs
        pop ds
        mov [rcs - code], cs
        xor ebx, ebx
        mov bx, cs
        shl ebx, 4
        mov eax, ebx
        add eax, gdt - code
        mov [gdtr - code + 2], eax
        mov eax, ebx
        add eax, gate - code - 30h * 8
        mov [idtr - code + 2], eax
        mov [gdt + 8 + 2 - code], bx
        shr ebx, 16
        mov [gdt + 8 + 4 - code], bl
        cli
        lgdt [gdtr - code]
        lidt [idtr - code]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp 8:(pm - code)
pm:     int 30h
        mov eax, cr0
        and al, 0FEh
        mov cr0, eax
        push word [rcs - code]
        push word back - code
        retf
back:   lidt [ridtr - code]
        sti
        mov dx, message - code
        mov ah, 9
        int 21h
        mov ax, 4C07h
        int 21h
handler: iret
rcs:    dw 0
gdtr:   dw 15
        dd 0
idtr:   dw 30h * 8 + 7
        dd 0
ridtr:  dw 3FFh
        dd 0
gdt:    dq 0
        dw 0FFFFh, 0
        db 0, 9Ah, 0, 0
gate:   dw handler - code, 8
        db 0, 86h
        dw 0
message db 'TINY RAN', 13, 10, '$'
end:
)";

bool on_path(const char* tool) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const auto cut = rest.find(':');
    const std::string dir(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Assembles the program with nasm, spawned with an argument vector.
bool assemble(const vpc::testing::TempDir& work, const std::filesystem::path& out) {
  work.write("tiny.asm", kTinySource);
  const std::string source = (work.path() / "tiny.asm").string(), target = out.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("nasm", "nasm", "-f", "bin", "-o", target.c_str(), source.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Someone at the window: counts how often the machine let the front end draw and take events.
class Watcher : public vpc::Frontend {
 public:
  void pump(vpc::Machine&) override { ++pumps; }
  void retrace(vpc::Machine&) override { ++retraces; }
  bool live_input() const override { return true; }
  int pumps = 0, retraces = 0;
};

class DosboxBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("dosbox") || !on_path("nasm"))
      GTEST_SKIP() << "dosbox or nasm is not installed: the bridge is not tested";
    ASSERT_TRUE(assemble(work, pack.path() / "TINY.EXE"));
  }
  vpc::testing::Run run(std::string_view tail, vpc::Frontend* frontend = nullptr) {
    return vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", "", pack.str(),
                                     vpc::kNever, tail, [&](vpc::MachineConfig& c) {
                                       c.foreign = host::dosbox_runner();
                                       c.cpu = "x86emu";
                                       c.frontend = frontend;
                                       c.trace = [this](const vpc::TraceEvent& e) {
                                         if (e.event == "dosbox") dosbox_events.push_back(e);
                                       };
                                     });
  }
  // A display that answers: the virtual X server has finished starting.
  static bool display() {
    const char* x = std::getenv("DISPLAY");
    if (!x || !*x || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
  }
  std::string field(const vpc::TraceEvent& e, const std::string& name) {
    for (const auto& [key, value] : e.fields) {
      if (key != name) continue;
      if (auto* s = std::get_if<std::string>(&value)) return *s;
      if (auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
    }
    return "";
  }
  std::vector<std::string> pack_files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(pack.path()))
      names.push_back(e.path().filename().string());
    return names;
  }
  vpc::testing::TempDir work, pack;
  std::vector<vpc::TraceEvent> dosbox_events;
};

TEST_F(DosboxBridge, AScriptedRunNeverHandsTheProgramOver) {
  auto r = run("/c tiny");
  EXPECT_EQ(r.result.exit_status, 1);
  EXPECT_EQ(vpc::testing::screen_row(*r.machine, 1).substr(0, 23), "Cannot execute TINY.EXE");
  ASSERT_EQ(dosbox_events.size(), 1u);
  EXPECT_EQ(field(dosbox_events[0], "ran"), "false");
  EXPECT_EQ(field(dosbox_events[0], "reason"), "a scripted run is never handed to DOSBox");
}

TEST_F(DosboxBridge, RunsTheProgramWhileOurScreenSaysWhereItWent) {
  if (!display()) GTEST_SKIP() << "no display: this test runs under xvfb-run";
  Watcher watcher;
  auto r = run("/c tiny", &watcher);
  EXPECT_EQ(r.result.exit_status, 7);
  EXPECT_EQ(vpc::testing::screen_row(*r.machine, 1).substr(0, 72),
            "TINY.EXE runs in DOSBox, in a window of its own; back here when it ends.");
  EXPECT_EQ(r.machine->cursor_row(), 1);
  // DOSBox takes far longer than a few of our frames to start and end.
  EXPECT_GT(watcher.pumps, 5);
  EXPECT_GT(watcher.retraces, 5);
  ASSERT_EQ(dosbox_events.size(), 1u);
  EXPECT_EQ(field(dosbox_events[0], "ran"), "true");
  // Only the program's own files are left in the pack's folder.
  EXPECT_EQ(pack_files(), std::vector<std::string>{"TINY.EXE"});
}

TEST_F(DosboxBridge, AHostNameDosNeverHadRunsByItsAlias) {
  if (!display()) GTEST_SKIP() << "no display: this test runs under xvfb-run";
  std::filesystem::rename(pack.path() / "TINY.EXE", pack.path() / "tiny & co's 50% demo.exe");
  Watcher watcher;
  auto r = run("/c TINY&C~1.EXE", &watcher);
  EXPECT_EQ(r.result.exit_status, 7);
  EXPECT_EQ(vpc::testing::screen_row(*r.machine, 1).substr(0, 23), "TINY&C~1.EXE runs in DO");
}

// The user closes our window while DOSBox runs the program: DOSBox goes too, and the run ends.
TEST_F(DosboxBridge, EndingOurRunEndsDosbox) {
  if (!display()) GTEST_SKIP() << "no display: this test runs under xvfb-run";
  // Asks for DPMI, then waits for a key through INT 16h.
  pack.write("WAITKEY.COM", std::string("\xB8\x87\x16\xCD\x2F\xB4\x00\xCD\x16\xCD\x20", 11));
  struct Closer : Watcher {
    void pump(vpc::Machine& m) override {
      if (++pumps == 50) m.timeline().request_power_off();
    }
  } closer;
  auto r = run("/c waitkey", &closer);
  EXPECT_EQ(r.result.ended, vpc::Ended::power_off);
  EXPECT_EQ(closer.pumps, 50);
}

// DOS runs an .EXE without the MZ header as a .COM image, here on the processor.
TEST_F(DosboxBridge, AFileWithoutTheMzHeaderIsNotHandedOver) {
  pack.write("FAKE.EXE", std::string("\xB8\x07\x4C\xCD\x21", 5));  // mov ax, 4C07h / int 21h
  Watcher watcher;
  auto r = run("/c fake.exe", &watcher);
  EXPECT_EQ(r.result.exit_status, 7);
  EXPECT_TRUE(dosbox_events.empty());
}

}  // namespace
