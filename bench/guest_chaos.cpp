// Broken and random DOS programs against the command interpreter, each in a process of its own:
// random bytes run as .COM programs, and real programs with some of their bytes changed. Counts
// the runs that ended by a host signal and those that did not end within the wall-clock limit
// (code that rewrites itself at every instruction runs some thirty times slower than real time,
// each instruction translated anew, so the limit is generous).
// Run by hand:
//   build/bin/guest_chaos [--random=500] [--mutated=200] [--seed=1] [--jobs=6] [--stop=1s]
//                         [--limit=120] COMMAND_BINARY [FOLDER_OF_PROGRAM_FOLDERS]
// The folder holds one folder per program (a .COM or .EXE with whatever files it needs).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Builds a folder for each run under a temporary folder, holding either random bytes as a program
// or a copy of a real program with some bytes changed, and starts the command binary once on each.
// The jobs are all prepared before the first process starts, because the running table keeps
// pointers into their list. One loop then starts processes, collects those that ended and kills
// those over the limit, sorting each result into a shared tally. The tally decides the report,
// whether the folders are kept and the exit status.
extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Job {
  std::string label;
  fs::path dir;
  std::string program;  // its DOS name in dir
};

// Each collected process adds one to runs and one to exactly one of signals, hangs or an entry of
// statuses. Programs that could not be started count only in not_started. A hang or a signal also
// leaves a line in bad.
struct Tally {
  int runs = 0, signals = 0, hangs = 0, not_started = 0;
  double slowest = 0;  // seconds of the longest run that ended
  std::string slowest_label;
  std::map<int, int> statuses;
  std::vector<std::string> bad;
};

std::vector<uint8_t> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The program of a folder of programs: its first .COM or .EXE.
std::optional<fs::path> program_in(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    // The match is exact in case, so a file ending in .com or .exe is not found.
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".COM" || ext == ".EXE")) found.push_back(e.path());
  }
  if (found.empty()) return std::nullopt;
  // Directory order is unspecified, and sorting makes the choice the same on each call.
  std::sort(found.begin(), found.end());
  // A folder that holds its extender beside its program runs the program.
  for (const auto& p : found)
    if (p.filename() != "DOS4GW.EXE") return p;
  // Reached only when the extender is the one program there, which then runs itself.
  return found.front();
}

pid_t start(const std::string& command, const Job& job, const std::string& stop) {
  std::vector<std::string> args = {
      command,          "--video=none", "--audio=none", "--dir=" + job.dir.string(),
      "--stop=" + stop, "/c",           job.program};
  // These pointers lead into the strings of args, which must stay unchanged until posix_spawn has
  // returned.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, command.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Keeps up to `parallel` processes going and returns once each job has been started and collected,
// or has failed to start.
void run_all(const std::string& command, const std::vector<Job>& jobs, int parallel, const std::string& stop,
             int limit_s, Tally& tally) {
  struct Running {
    const Job* job;
    std::chrono::steady_clock::time_point since;
    bool killed = false;
  };
  std::map<pid_t, Running> running;
  std::size_t next = 0;
  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && static_cast<int>(running.size()) < parallel) {
      const pid_t pid = start(command, jobs[next], stop);
      if (pid > 0)
        running[pid] = {&jobs[next], std::chrono::steady_clock::now()};
      else
        ++tally.not_started;
      // Moves on after a failed start too, so a job is never tried twice and the loop still ends.
      ++next;
    }
    int status = 0;
    // WNOHANG makes this return 0 while no child has ended, so control goes on to the time limit
    // check instead of blocking.
    const pid_t done = waitpid(-1, &status, WNOHANG);
    if (done > 0) {
      // Copied because the entry is erased on the next line while its label and start time are
      // still needed.
      const Running r = running[done];
      running.erase(done);
      ++tally.runs;
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.since).count();
      // A killed run is left out, since its time would only show the limit.
      if (!r.killed && took > tally.slowest) {
        tally.slowest = took;
        tally.slowest_label = r.job->label;
      }
      // Tested before WIFSIGNALED, because the SIGKILL sent below would otherwise count as a host
      // signal.
      if (r.killed) {
        ++tally.hangs;
        tally.bad.push_back("hang: " + r.job->label);
      } else if (WIFSIGNALED(status)) {
        ++tally.signals;
        tally.bad.push_back("signal " + std::to_string(WTERMSIG(status)) + ": " + r.job->label);
      } else {
        ++tally.statuses[WEXITSTATUS(status)];
      }
      // Goes straight back to fill the free place and collect further ended processes, without the
      // sleep.
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    for (auto& [pid, r] : running) {
      // A killed process keeps its place in the table until waitpid returns it; the flag keeps it
      // from being signalled again meanwhile.
      if (!r.killed && now - r.since > std::chrono::seconds(limit_s)) {
        kill(pid, SIGKILL);
        r.killed = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Removes the first matching argument from argv and lowers argc, so that once main has asked for
// each option, the positional arguments start at argv[1].
std::string option(int& argc, char** argv, const std::string& name, const std::string& fallback) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--" + name + "=", 0) == 0) {
      // The 3 stands for the two dashes and the equals sign: for "--seed=7" the name has 4
      // characters, and the value starts at index 7.
      const std::string v = a.substr(name.size() + 3);
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      return v;
    }
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int randoms = std::stoi(option(argc, argv, "random", "500"));
  const int mutated = std::stoi(option(argc, argv, "mutated", "200"));
  const unsigned seed = static_cast<unsigned>(std::stoul(option(argc, argv, "seed", "1")));
  const int parallel = std::stoi(option(argc, argv, "jobs", "6"));
  const std::string stop = option(argc, argv, "stop", "1s");
  const int limit = std::stoi(option(argc, argv, "limit", "120"));
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [options] COMMAND_BINARY [FOLDER_OF_PROGRAM_FOLDERS]\n", argv[0]);
    return 2;
  }
  const std::string command = fs::absolute(argv[1]).string();
  const fs::path work = fs::temp_directory_path() / ("guest_chaos." + std::to_string(getpid()));
  fs::create_directories(work);
  // The one generator serves the random programs first and the mutations after, so another
  // --random count also changes the mutations made from the same seed.
  std::mt19937 random(seed);
  std::vector<Job> jobs;
  for (int i = 0; i < randoms; ++i) {
    const fs::path dir = work / ("random" + std::to_string(i));
    fs::create_directories(dir);
    std::vector<uint8_t> bytes(std::uniform_int_distribution<int>(1, 4096)(random));
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    write_all(dir / "RANDOM.COM", bytes);
    jobs.push_back({"random #" + std::to_string(i), dir, "RANDOM.COM"});
  }
  std::vector<fs::path> originals;
  if (argc >= 3) {
    for (const auto& e : fs::directory_iterator(argv[2]))
      if (e.is_directory() && program_in(e.path())) originals.push_back(e.path());
    // Sorted so that a job number stands for the same folder in each run over the same programs.
    std::sort(originals.begin(), originals.end());
  }
  for (int i = 0; i < mutated && !originals.empty(); ++i) {
    // Takes the folders in turn: with three of them, job 4 uses index 1, the second.
    const fs::path& from = originals[static_cast<std::size_t>(i) % originals.size()];
    const fs::path dir = work / ("mutated" + std::to_string(i));
    fs::copy(from, dir, fs::copy_options::recursive);
    // Has a value, as only folders with a program were listed and the copy holds the same files.
    // The changes go into the copy.
    const fs::path program = *program_in(dir);
    std::vector<uint8_t> bytes = read_all(program);
    // An upper bound on the bytes that differ, since a position can be drawn twice or get the
    // value it had.
    const int changes = std::uniform_int_distribution<int>(1, 32)(random);
    for (int c = 0; c < changes && !bytes.empty(); ++c)
      bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random)] =
          static_cast<uint8_t>(random());
    write_all(program, bytes);
    jobs.push_back({"mutated #" + std::to_string(i) + " of " + from.filename().string(), dir,
                    program.filename().string()});
  }
  Tally tally;
  const auto began = std::chrono::steady_clock::now();
  run_all(command, jobs, parallel, stop, limit, tally);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("%d runs (%d random, %zu mutated, seed %u, --stop=%s) in %.1f s: %d host signals, %d hangs\n",
              tally.runs, randoms, jobs.size() - static_cast<std::size_t>(randoms), seed, stop.c_str(),
              seconds, tally.signals, tally.hangs);
  if (tally.not_started) std::printf("%d programs could not be started\n", tally.not_started);
  std::printf("slowest run: %.1f s (%s)\n", tally.slowest, tally.slowest_label.c_str());
  std::printf("exit statuses:");
  for (const auto& [status, count] : tally.statuses) std::printf(" %d x%d", status, count);
  std::printf("\n");
  for (const auto& b : tally.bad) std::printf("  %s\n", b.c_str());
  std::error_code ignored;
  // A failed start alone does not keep the folders, though it does make the exit status 1.
  if (tally.bad.empty())
    fs::remove_all(work, ignored);
  else
    std::printf("the programs are kept in %s\n", work.c_str());
  return tally.bad.empty() && !tally.not_started ? 0 : 1;
}
