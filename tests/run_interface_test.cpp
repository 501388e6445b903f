// The programs' run interface: options, key scripts, dump, screenshot, trace and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.h"

// Runs the built loader as a child process with a given command line and checks what it leaves
// behind: exit status, standard output and error, and the dump, trace and screenshot files. The
// fixture's run() starts the program and waits for it to end, so a test may read its files as soon
// as run() returns. Files go into a scratch folder that the runs of one test share, so a later run
// that names the same file replaces the earlier one.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
  // Stays -1 when the program could not be started; a child killed by a signal gives 128 plus the
  // signal's number, so signal 11 reads as 139.
  int status = -1;
  std::string err;
  std::string out;
};

class RunInterface : public tests::ScratchDir {
 protected:
  RunInterface() : ScratchDir("run-interface") {}

  // Takes the arguments by value because argv points into these very strings: they must all be in
  // place before the pointers are collected, and must live until the spawn.
  Result run(std::vector<std::string> args) {
    args.insert(args.begin(), LOADER_BIN);
    args.push_back("--dir=" + dir_.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string err_path = (dir_ / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out_path = (dir_ / "stdout.txt").string();
    // Both streams go to files, not pipes, so the child cannot block on a full pipe while the
    // parent sits in waitpid. O_TRUNC drops the text of an earlier run in the same test.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    Result r;
    // pid is set only when the spawn succeeds, so the wait stays inside this branch.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int ws = 0;
      waitpid(pid, &ws, 0);
      r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.err = read(err_path);
    r.out = read(out_path);
    return r;
  }
  // A file that cannot be opened reads as an empty string, so a missing message shows up as a
  // failed search rather than an error here.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Throws on a missing or broken dump, since an empty string is not JSON; tests check the exit
  // status first.
  nlohmann::json dump() { return nlohmann::json::parse(read(dir_ / "d.json")); }
  std::string path(const char* name) { return (dir_ / name).string(); }
};

TEST_F(RunInterface, LoaderEndsOnAKeyWithItsExitLine) {
  const Result r = run({"--video=none", "--keys=wait:3s space", "--dump=" + path("d.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto d = dump();
  EXPECT_EQ(d["program"], "LOADER.EXE");
  EXPECT_EQ(d["ended"], "exit");
  EXPECT_EQ(d["exit_status"], 0);
  EXPECT_EQ(d["video_mode"], 3);
  EXPECT_EQ(d["vectors_restored"], true);
  EXPECT_EQ(d["cursor"]["row"], 1);
  EXPECT_EQ(d["cursor"]["col"], 1);
  EXPECT_TRUE(d["keyboard_buffer"].empty());
  // The script holds its key back for 3 s, so a run that ended sooner did not wait for it.
  EXPECT_GE(d["virtual_ms"].get<double>(), 3000.0);
  // Row 0: 64 characters in light grey on black; the rest as the mode set left it.
  const std::string memory = d["text_memory_hex"];
  std::string row0_text;
  // Each cell is four hex digits, character then attribute: column 5 has its character at 20-21
  // and its attribute at 22-23.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(memory.substr(i * 4 + 2, 2), "07") << "attribute of column " << i;
    row0_text += static_cast<char>(std::stoi(memory.substr(i * 4, 2), nullptr, 16));
  }
  // Without this, 64 blanks in the right colour would pass.
  EXPECT_NE(row0_text.find_first_not_of(' '), std::string::npos);
  std::string blank_cells;
  for (int i = 0; i < 16; ++i) blank_cells += "2007";
  EXPECT_EQ(memory.substr(64 * 4, 16 * 4), blank_cells);
}

TEST_F(RunInterface, OneKeyIsTakenTheOtherStaysInTheBuffer) {
  const Result r = run({"--video=none", "--keys=wait:1s 'ab'", "--dump=" + path("d.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto d = dump();
  ASSERT_EQ(d["keyboard_buffer"].size(), 1u);
  // The character is compared as a number, 98 for 'b'.
  EXPECT_EQ(d["keyboard_buffer"][0]["ascii"], 'b');
  EXPECT_EQ(d["keyboard_buffer"][0]["scan"], 0x30);
}

TEST_F(RunInterface, StopAtAFrameCount) {
  const Result r =
      run({"--video=none", "--stop=140frames", "--dump=" + path("d.json"), "--screenshot=" + path("s.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto d = dump();
  EXPECT_EQ(d["ended"], "stop");
  EXPECT_TRUE(d["exit_status"].is_null());
  EXPECT_EQ(d["frames"], 140);
  EXPECT_EQ(d["video_mode"], 0x13);
  // 256 colours of three components, two hex digits each: 256 * 3 * 2 = 1536.
  EXPECT_EQ(d["dac_hex"].get<std::string>().size(), 1536u);
  // The picture as the monitor shows it: a PNG of 320 x 200 in mode 13h.
  const std::string png = read(path("s.png"));
  // The height's last byte is at offset 23, so be32 below stays inside the string.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // The casts matter where char is signed: the height's low byte, C8h, would otherwise widen to
  // -56 instead of 200.
  const auto be32 = [&png](int at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 320);
  EXPECT_EQ(be32(20), 200);
}

TEST_F(RunInterface, TraceNamesTheHookAndItsRemoval) {
  const Result r = run({"--video=none", "--keys=wait:500ms enter", "--trace=" + path("t.jsonl")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(read(path("t.jsonl")));
  std::vector<std::string> owners_of_1c, modes;
  // Starts below zero so that a first event at 0 ms passes; equal times are accepted, going back
  // is not.
  double last_t = -1;
  for (std::string line; std::getline(lines, line);) {
    const auto e = nlohmann::json::parse(line);
    EXPECT_GE(e["t_ms"].get<double>(), last_t);
    last_t = e["t_ms"];
    if (e["event"] == "vector" && e["n"] == 0x1C) owners_of_1c.push_back(e["owner"]);
    if (e["event"] == "mode") modes.push_back(std::to_string(e["mode"].get<int>()));
  }
  // Order and count both matter: one hook by the program, then one return to the BIOS. The modes
  // are decimal, so 19 is 13h.
  EXPECT_EQ(owners_of_1c, (std::vector<std::string>{"LOADER.EXE", "bios"}));
  EXPECT_EQ(modes, (std::vector<std::string>{"19", "3"}));
}

TEST_F(RunInterface, SameScriptSameRunAtEitherSpeed) {
  ASSERT_EQ(run({"--video=none", "--speed=max", "--stop=700ms", "--keys=wait:300ms 'x'",
                 "--dump=" + path("d.json")})
                .status,
            0);
  // Must be parsed before the second run, which writes to the same path.
  const auto fast = dump();
  ASSERT_EQ(run({"--video=none", "--speed=real", "--stop=700ms", "--keys=wait:300ms 'x'",
                 "--dump=" + path("d.json")})
                .status,
            0);
  const auto real = dump();
  // Compares the whole dump, so a field that depended on the host's clock would fail here.
  EXPECT_EQ(fast, real);
}

TEST_F(RunInterface, BadOptionsAndScriptsAreRefusedClearly) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "frobnicate"},
      {{"--video=telepathy"}, "video"},
      {{"--keys='unterminated"}, "unterminated"},
      {{"--keys=enter flarp"}, "flarp"},
      {{"--keys=enter flarp"}, "home end ins del f1-f12 pause ctrl-a"},
      {{"--keys=wait:3parsecs"}, "duration"},
      {{"--stop=soon"}, "stop"},
      {{"--speed=ludicrous"}, "speed"},
      {{"--sound=sb32"}, "'sb32' is not a card"},
      // An empty value is refused, never filled from the next argument.
      {{"--dir=", "--dump=" + dir_.string() + "/d.json"}, "--dir needs a value"},
      {{"--dump", dir_.string() + "/d.json", "--dir="}, "--dir needs a value"},
  };
  // run() adds its own --dir after these arguments, so in the last case a filled-in value would
  // have come from that one.
  for (const Case& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args[0] << ": " << r.err;
  }
}

// The usage line names the program, as the person typed it.
TEST_F(RunInterface, HelpNamesTheProgram) {
  // Help is looked for on standard output with status 0, while refusals go to standard error with
  // status 2.
  const Result r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: loader [OPTIONS]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--no-hold"), std::string::npos) << r.out;
}

}  // namespace
