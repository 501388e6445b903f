// The run's output files as a user meets them: a path that cannot be written is refused before
// the run; a write that fails later (a full disk, a full device) exits 2 with a message and leaves
// what was there before, never an empty file; a device named as the output stays a device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string err;
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Outputs : public tests::ScratchDir {
 protected:
  Outputs() : ScratchDir("outputs") {}

  // Runs the intro (or `program`); `file_limit` bytes, when set, is the largest file it may
  // write, as on a disk that is full beyond it.
  Result run(std::vector<std::string> args, long file_limit = 0, const char* program = LOADER_BIN) {
    args.insert(args.begin(), "--dir=" + dir_.string());
    args.insert(args.begin(), "--video=none");
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Messages go through a pipe, which the file size limit does not reach.
    int err[2];
    if (::pipe(err) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      ::dup2(in, 0);
      ::dup2(err[1], 2);
      ::close(err[0]);
      if (file_limit > 0) {
        // Writes past the limit fail with EFBIG instead of killing the program.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(file_limit), static_cast<rlim_t>(file_limit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(err[1]);
    Result r;
    char buffer[4096];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) r.err.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    return r;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir_)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
};

struct Output {
  const char* option;
  const char* file;
  long smaller_than_it = 0;  // a file size limit below what a 3 s run of the intro writes there
};
const Output kOutputs[] = {
    {"--audio", "a.wav", 100'000},
    {"--dump", "d.json", 10'000},
    {"--screenshot", "s.png", 1'000},
    {"--trace", "t.jsonl", 50},
};

TEST_F(Outputs, AnOutputInAFolderThatIsNotThereStopsTheRunBeforeItStarts) {
  for (const Output& o : kOutputs) {
    const std::string target = path(std::string("missing/") + o.file);
    const std::string other = std::string(o.option) == "--dump" ? "--trace=" : "--dump=";
    const Result r = run({std::string(o.option) + "=" + target, "--stop=2s", other + path("other")});
    EXPECT_EQ(r.status, 2) << o.option;
    EXPECT_NE(
        r.err.find(std::string(o.option) + ": cannot write '" + target + "': No such file or directory"),
        std::string::npos)
        << r.err;
    EXPECT_TRUE(names().empty()) << o.option << ": the run went ahead and wrote its dump";
  }
}

// A disk that fills up during the run: the old file stays as it was, or there is none.
TEST_F(Outputs, AWriteThatFailsLaterExitsTwoAndLeavesTheOldFileOrNone) {
  for (const Output& o : kOutputs) {
    for (const bool old : {false, true}) {
      if (old) {
        std::ofstream(path(o.file)) << "old";
      }
      const Result r = run({std::string(o.option) + "=" + path(o.file), "--stop=3s"}, o.smaller_than_it);
      EXPECT_EQ(r.status, 2) << o.option;
      EXPECT_NE(r.err.find(std::string(o.option) + ": cannot write '" + path(o.file) + "': File too large"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(names(), old ? std::vector<std::string>{o.file} : std::vector<std::string>{}) << o.option;
      if (old) {
        EXPECT_EQ(read(path(o.file)), "old") << o.option;
      }
      fs::remove(path(o.file));
    }
  }
}

// The full device (a character device that refuses every write) as the output.
TEST_F(Outputs, AFullDeviceIsReportedAndStaysWhereItWas) {
  for (const Output& o : kOutputs) {
    const fs::path full = dir_ / o.file;
    const bool node = ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    if (!node) fs::create_symlink("/dev/full", full);
    const Result r = run({std::string(o.option) + "=" + full.string(), "--stop=1s"});
    EXPECT_EQ(r.status, 2) << o.option;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    struct stat st {};
    EXPECT_EQ(::stat(full.c_str(), &st), 0) << o.option << ": the device was removed";
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << o.option;
    fs::remove(full);
  }
}

// Names in code page 437 (u-umlaut is 81h) on their way from the host's UTF-8 command line into
// DOS and from DOS into the JSON of the trace and the dump.
TEST_F(Outputs, NamesWithLettersPastAsciiReachDosAndTheJsonWhole) {
  std::ofstream(path("\u00fcn\u00ef.ans")) << "shown";
  // DOS capitals: u-umlaut has its own (9Ah), i-diaeresis becomes I.
  for (const char* name : {"\u00fcn\u00ef.ans", "\u00dcNI.ANS"}) {
    const Result r = run({"--trace=" + path("t.jsonl"), "--dump=" + path("d.json"), "/c", "type", name}, 0, COMMAND_BIN);
    EXPECT_EQ(r.status, 0) << name << r.err;
    const auto dump = nlohmann::json::parse(read(path("d.json")));
    EXPECT_TRUE(dump["screen_text"][0].get<std::string>().starts_with(std::string("C:\\>command /c type ") + name))
        << dump["screen_text"][0];
    EXPECT_EQ(dump["screen_text"][1].get<std::string>().substr(0, 5), "shown") << name;
  }
  const Result r = run({"--trace=" + path("t.jsonl"), "/c", "\u00fc.exe"}, 0, COMMAND_BIN);
  EXPECT_EQ(r.status, 1) << r.err;
  std::istringstream lines(read(path("t.jsonl")));
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(nlohmann::json::parse(first)["command"], "\u00fc.exe");
  const Result refused = run({"/c", "type", "\u20ac.ans"}, 0, COMMAND_BIN);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("code page 437"), std::string::npos) << refused.err;
}

// --baud paces the console as a modem line would: ten bits a byte, by virtual time, so that a
// 4,000-byte screen at 2400 bit/s takes 16.7 s more than it does at once, and a run stopped
// half-way shows half the file.
TEST_F(Outputs, BaudPacesWhatTheConsoleShowsByVirtualTime) {
  std::string art = "\x1b[2J";
  for (int row = 0; row < 20; ++row) art += "row " + std::string(73, static_cast<char>('a' + row)) + "\r\n";
  art += std::string(4000 - art.size(), 'z');
  std::ofstream(path("F.ANS"), std::ios::binary) << art;
  auto dumped = [this](const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    for (const char* a : {"/c", "type", "F.ANS"}) args.push_back(a);
    args.insert(args.begin(), "--dump=" + path("d.json"));
    const Result r = run(args, 0, COMMAND_BIN);
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(read(path("d.json")), nullptr, false);
  };
  const double at_once = dumped({})["virtual_ms"];
  const double at_2400 = dumped({"--baud=2400"})["virtual_ms"];
  EXPECT_NEAR(at_2400 - at_once, 4000 * 10 * 1000.0 / 2400, 1.0);
  const double at_28800 = dumped({"--baud=28800"})["virtual_ms"];
  EXPECT_NEAR(at_28800 - at_once, 4000 * 10 * 1000.0 / 28800, 1.0);

  // At 2400 bit/s, 4 s is 960 bytes: the first twelve rows of 80 bytes, and nothing below them.
  const auto half = dumped({"--baud=2400", "--stop=4s"});
  EXPECT_EQ(half["ended"], "stop");
  const auto rows = half["screen_text"];
  EXPECT_EQ(rows[11].get<std::string>().substr(0, 5), "row l");
  EXPECT_EQ(rows[13].get<std::string>().substr(0, 5), "     ") << rows[13];

  const Result refused = run({"--baud=0", "/c", "type", "F.ANS"}, 0, COMMAND_BIN);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--baud"), std::string::npos) << refused.err;
}

}  // namespace
