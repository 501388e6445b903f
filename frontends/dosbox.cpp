// The bridge to DOSBox: DOS programs that are not built in (MZ files and .COM files of the pack's
// folder) run there when it is installed. The folder is mounted as C:, the program is started
// from a batch file that records its exit status, and DOSBox runs without a window when there is
// no display. Nothing reaches a host shell: the child gets an argument vector.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine.h"

extern char** environ;

namespace host {

namespace {

namespace fs = std::filesystem;

// A headless run has no one at DOSBox's keyboard: a program that waits for a key is stopped.
constexpr std::chrono::seconds kHeadlessLimit{30};
constexpr std::size_t kMaxCapturedOutput = 64 * 1024;

std::optional<std::string> find_dosbox() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!rest.empty()) {
    const auto cut = rest.find(':');
    const std::string dir(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    if (dir.empty()) continue;
    const std::string candidate = dir + "/dosbox";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// DOS runs a .COM file as it is; an .EXE must carry the MZ header.
bool runnable(const std::string& host_path, const std::string& dos_name) {
  const auto dot = dos_name.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : dos_name.substr(dot);
  std::ifstream in(host_path, std::ios::binary);
  char magic[2] = {};
  if (!in.read(magic, 2)) return false;
  if (ext == ".COM") return true;
  return ext == ".EXE" && ((magic[0] == 'M' && magic[1] == 'Z') || (magic[0] == 'Z' && magic[1] == 'M'));
}

// A tail is copied into a batch line; characters the DOSBox shell would act on are refused.
bool safe_tail(std::string_view tail) {
  for (unsigned char c : tail) {
    if (c < 0x20 || c == '%' || c == '<' || c == '>' || c == '|' || c == '"') return false;
  }
  return true;
}

// A folder of our own for the mounts and the batch file, under a path DOSBox's parser takes as is.
std::optional<fs::path> make_work_dir() {
  std::string base = "/tmp";
  if (const char* t = std::getenv("TMPDIR"); t && *t) {
    const std::string_view v(t);
    if (v.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-") ==
        std::string_view::npos)
      base = v;
  }
  std::string pattern = base + "/artpack-dosbox-XXXXXX";
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return fs::path(pattern);
}

bool have_display() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

std::string dos_name_of(vpc::Machine& machine, const std::string& host_path) {
  const std::string file = fs::path(host_path).filename().string();
  for (const vpc::DirEntry& e : machine.fs().entries()) {
    if (e.host_name == file) return e.dos_name;
  }
  return {};
}

// Mounts the pack's folder as C: and a folder of ours as D:. Returns how the batch file names the
// program: a host name DOS never had gets its alias from DOSBox too, and maybe another one, so
// such a program is started through a link under the name we listed.
std::optional<std::string> prepare_mounts(vpc::Machine& machine, const fs::path& work,
                                          const std::string& host_path, const std::string& dos_name) {
  std::error_code ec;
  const fs::path pack = fs::absolute(machine.fs().host_dir(), ec);
  fs::create_directory(work / "d", ec);
  fs::create_directory_symlink(pack, work / "c", ec);
  if (ec) return std::nullopt;
  std::string host_upper = fs::path(host_path).filename().string();
  for (char& ch : host_upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (host_upper == dos_name) return dos_name;
  fs::create_symlink(fs::absolute(host_path, ec), work / "d" / dos_name, ec);
  if (ec) return std::nullopt;
  return "d:\\" + dos_name;
}

// The batch file: the program from the pack's folder, then its exit status into a file, as the
// highest IF ERRORLEVEL that holds.
void write_batch(const fs::path& work, const std::string& program, std::string_view tail, bool headless) {
  std::ostringstream batch;
  batch << "@echo off\r\nc:\r\ncd \\\r\n" << program << std::string(tail);
  if (headless) batch << " >d:\\OUTPUT.TXT";
  batch << "\r\n";
  // DOSBox's shell opens a redirection before it tests the IF, so each level gets its own label.
  for (int level = 255; level >= 0; --level)
    batch << "if errorlevel " << level << " goto s" << level << "\r\n";
  for (int level = 255; level >= 0; --level) {
    batch << ":s" << level << "\r\necho " << level << " >d:\\STATUS.TXT\r\ngoto end\r\n";
  }
  batch << ":end\r\n";
  std::ofstream(work / "d" / "RUN.BAT", std::ios::binary) << batch.str();
}

// DOSBox's settings: the mounts and the batch file, and no sound when no one can hear it.
std::string write_config(const fs::path& work, bool headless) {
  std::ostringstream conf;
  conf << "[sdl]\nfullscreen=false\noutput=surface\nautolock=false\n"
       << "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
       << "[cpu]\ncore=auto\ncycles=auto\n"
       << "[mixer]\nnosound=" << (headless ? "true" : "false") << "\n"
       << "[autoexec]\n"
       << "mount c \"" << (work / "c").string() << "\"\n"
       << "mount d \"" << (work / "d").string() << "\"\n"
       << "c:\ncall d:\\RUN.BAT\nexit\n";
  const std::string conf_path = (work / "dosbox.conf").string();
  std::ofstream(conf_path, std::ios::binary) << conf.str();
  return conf_path;
}

// The child's environment: ours, with its home in our folder (DOSBox writes its settings there)
// and SDL without window or sound when no one can see or hear it.
std::vector<std::string> child_environment(const fs::path& work, bool headless) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (v.rfind("HOME=", 0) == 0 || v.rfind("SDL_VIDEODRIVER=", 0) == 0 ||
        v.rfind("SDL_AUDIODRIVER=", 0) == 0)
      continue;
    env.emplace_back(v);
  }
  env.push_back("HOME=" + work.string());
  if (headless) {
    env.push_back("SDL_VIDEODRIVER=dummy");
    env.push_back("SDL_AUDIODRIVER=dummy");
  }
  return env;
}

// Starts DOSBox with an argument vector, never through a shell. DOSBox talks on its standard
// output; it must not draw over a terminal front end, so that goes to a log in our folder.
std::optional<pid_t> spawn_dosbox(const std::string& dosbox, const std::string& conf_path,
                                  const fs::path& work, std::vector<std::string> env_strings) {
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {dosbox, "-conf", conf_path, "-exit"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string log = (work / "dosbox.log").string();
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  return pid;
}

// Waits for DOSBox to end; a headless run is stopped after kHeadlessLimit.
bool wait_for_dosbox(pid_t pid, bool headless) {
  const auto started = std::chrono::steady_clock::now();
  int wstatus = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &wstatus, headless ? WNOHANG : 0);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return false;
    if (headless && std::chrono::steady_clock::now() - started > kHeadlessLimit) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      return true;
    }
    if (headless) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// What the program wrote to standard output goes to our console, as it would have on the PC.
void show_captured_output(vpc::Machine& machine, const fs::path& work) {
  std::ifstream out(work / "d" / "OUTPUT.TXT", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  if (text.size() > kMaxCapturedOutput) text.resize(kMaxCapturedOutput);
  for (unsigned char c : text) {
    machine.step(vpc::cost::kConsoleChar);
    machine.console().write(c);
  }
}

// The status the batch file recorded; nullopt when it never got past the program.
std::optional<int> recorded_status(const fs::path& work) {
  std::ifstream status_file(work / "d" / "STATUS.TXT");
  int status = 0;
  if (!(status_file >> status)) return std::nullopt;
  return status & 0xFF;
}

std::optional<int> run_in_dosbox(vpc::Machine& machine, const std::string& host_path, std::string_view tail) {
  const auto dosbox = find_dosbox();
  if (!dosbox) return std::nullopt;
  const std::string dos_name = dos_name_of(machine, host_path);
  if (dos_name.empty() || !runnable(host_path, dos_name) || !safe_tail(tail) || !safe_tail(dos_name))
    return std::nullopt;
  const auto work = make_work_dir();
  if (!work) return std::nullopt;
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);  // removes the links, never what they point to
    }
  } cleanup{*work};

  const auto program = prepare_mounts(machine, *work, host_path, dos_name);
  if (!program) return std::nullopt;
  const bool headless = machine.config().frontend == nullptr || !have_display();
  write_batch(*work, *program, tail, headless);
  const std::string conf_path = write_config(*work, headless);
  const auto pid = spawn_dosbox(*dosbox, conf_path, *work, child_environment(*work, headless));
  if (!pid || !wait_for_dosbox(*pid, headless)) return std::nullopt;
  if (headless) show_captured_output(machine, *work);
  return recorded_status(*work);
}

}  // namespace

vpc::ForeignRunner dosbox_runner() { return &run_in_dosbox; }

}  // namespace host
