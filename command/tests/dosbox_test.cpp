// Foreign DOS programs through DOSBox: a tiny MZ program, assembled here, runs from the command
// line and from the VGA list, and its status and output come back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "command/command.h"
#include "packmenu/packmenu.h"
#include "platform/testing.h"

namespace host {
vpc::ForeignRunner dosbox_runner();
}

namespace {

// Prints a line through DOS and ends with status 7.
constexpr const char* kTinySource = R"(
        org 0
header: db 'MZ'
        dw (end - header) % 512, (end - header + 511) / 512
        dw 0, 2, 0x10, 0xFFFF, 0, 0x100, 0, 0, 0, 0x1C, 0
        times 32 - ($ - header) db 0
code:   push cs
        pop ds
        mov dx, message - code
        mov ah, 9
        int 21h
        mov ax, 4C07h
        int 21h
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

class DosboxBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("dosbox") || !on_path("nasm"))
      GTEST_SKIP() << "dosbox or nasm is not installed: the bridge is not tested";
    ASSERT_TRUE(assemble(work, pack.path() / "TINY.EXE"));
  }
  vpc::testing::Run run(std::string_view program, std::string_view keys, std::string_view tail) {
    return vpc::testing::run_program(
        {{"PACKMENU.EXE", &packmenu_main, 0x0800}, {"COMMAND.COM", &command_main, 0x0400}}, program, keys,
        pack.str(), vpc::kNever, tail, [](vpc::MachineConfig& c) { c.foreign = host::dosbox_runner(); });
  }
  vpc::testing::TempDir work, pack;
};

TEST_F(DosboxBridge, RunsTheProgramAndGivesBackItsStatusAndOutput) {
  auto r = run("COMMAND.COM", "", "/c tiny");
  EXPECT_EQ(r.result.exit_status, 7);
  EXPECT_EQ(vpc::testing::screen_row(*r.machine, 1).substr(0, 8), "TINY RAN");
  EXPECT_EQ(r.machine->cursor_row(), 1);
  // Only the program's own files are left in the pack's folder.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(pack.path()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"TINY.EXE"});
}

TEST_F(DosboxBridge, ListedLaunchedAndThePromptFollows) {
  auto r = run("PACKMENU.EXE", "down space enter", "");
  EXPECT_EQ(vpc::testing::screen_row(*r.machine, 1).substr(0, 8), "TINY RAN");
  EXPECT_EQ(vpc::testing::screen_row(*r.machine, 2).substr(0, 12), "Hit a key...");
}

TEST_F(DosboxBridge, AHostNameDosNeverHadRunsByItsAlias) {
  std::filesystem::rename(pack.path() / "TINY.EXE", pack.path() / "tiny & co's 50% demo.exe");
  auto r = run("COMMAND.COM", "", "/c TINY&C~1.EXE");
  EXPECT_EQ(r.result.exit_status, 7);
  EXPECT_EQ(vpc::testing::screen_row(*r.machine, 1).substr(0, 8), "TINY RAN");
}

TEST_F(DosboxBridge, AFileWithoutTheMzHeaderIsNotHandedOver) {
  pack.write("FAKE.EXE", "#!/bin/sh\ntouch ran\n");
  auto r = run("COMMAND.COM", "", "/c fake.exe");
  EXPECT_EQ(r.result.exit_status, 1);
  EXPECT_EQ(vpc::testing::screen_row(*r.machine, 1).substr(0, 23), "Cannot execute FAKE.EXE");
  EXPECT_FALSE(std::filesystem::exists(pack.path() / "ran"));
}

}  // namespace
