// The bridge to DOSBox: DOS programs that our processor cannot run (those that need protected
// mode) run there when it is installed and someone can see it: a display, and a person at the
// window or terminal. The folder is mounted as C:, the program is started from a batch file that
// records its exit status. Our screen says where the program went and keeps being drawn and
// pumped while DOSBox has it. A scripted or headless run never hands a program over: the run must
// come out the same wherever it is made. Nothing reaches a host shell: the child gets an argument
// vector.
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

#include "platform/dos/dos.h"
#include "platform/machine.h"

extern char** environ;

namespace host {

namespace {

namespace fs = std::filesystem;

// How often our screen is drawn and its events taken while DOSBox runs.
constexpr std::chrono::milliseconds kWaitStep{20};
constexpr int kDisplayAttempts = 3;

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
  for (const vpc::DirEntry& e : machine.dos().fs().entries()) {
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
  const fs::path pack = fs::absolute(machine.dos().fs().host_dir(), ec);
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
void write_batch(const fs::path& work, const std::string& program, std::string_view tail) {
  std::ostringstream batch;
  batch << "@echo off\r\nc:\r\ncd \\\r\n" << program << std::string(tail) << "\r\n";
  // DOSBox's shell opens a redirection before it tests the IF, so each level gets its own label.
  for (int level = 255; level >= 0; --level)
    batch << "if errorlevel " << level << " goto s" << level << "\r\n";
  for (int level = 255; level >= 0; --level) {
    batch << ":s" << level << "\r\necho " << level << " >d:\\STATUS.TXT\r\ngoto end\r\n";
  }
  batch << ":end\r\n";
  std::ofstream(work / "d" / "RUN.BAT", std::ios::binary) << batch.str();
}

// DOSBox's settings: the mounts and the batch file.
std::string write_config(const fs::path& work) {
  std::ostringstream conf;
  conf << "[sdl]\nfullscreen=false\noutput=surface\nautolock=false\n"
       << "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
       << "[cpu]\ncore=auto\ncycles=auto\n"
       << "[autoexec]\n"
       << "mount c \"" << (work / "c").string() << "\"\n"
       << "mount d \"" << (work / "d").string() << "\"\n"
       << "c:\ncall d:\\RUN.BAT\nexit\n";
  const std::string conf_path = (work / "dosbox.conf").string();
  std::ofstream(conf_path, std::ios::binary) << conf.str();
  return conf_path;
}

// The child's environment: ours, with its home in our folder (DOSBox writes its settings there)
// and SDL's own choice of video and sound driver, not the one our tests or window asked for.
std::vector<std::string> child_environment(const fs::path& work) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (v.rfind("HOME=", 0) == 0 || v.rfind("SDL_VIDEODRIVER=", 0) == 0 ||
        v.rfind("SDL_AUDIODRIVER=", 0) == 0)
      continue;
    env.emplace_back(v);
  }
  env.push_back("HOME=" + work.string());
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

// Waits for DOSBox to end. Meanwhile our screen stays drawn and our window or terminal answers
// (moved, exposed, resized); when the user ends our run, DOSBox is ended with it.
bool wait_for_dosbox(vpc::Machine& machine, pid_t pid) {
  vpc::Frontend* frontend = machine.config().frontend;
  int wstatus = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return false;
    frontend->pump(machine);
    frontend->retrace(machine);
    if (machine.timeline().power_off_requested()) {
      ::kill(pid, SIGTERM);
      for (int i = 0; i < 100 && ::waitpid(pid, &wstatus, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(kWaitStep);
      if (::waitpid(pid, &wstatus, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &wstatus, 0);
      }
      return false;
    }
    std::this_thread::sleep_for(kWaitStep);
  }
}

// The line on our screen while DOSBox has the program, through the console as DOS would print it.
void say(vpc::Machine& machine, std::string_view text) {
  for (unsigned char c : text) {
    machine.step(vpc::cost::kConsoleChar);
    machine.console().write(c);
  }
}

void declined(vpc::Machine& machine, const std::string& program, const std::string& reason) {
  machine.trace({machine.now(), "dosbox", {{"program", program}, {"ran", false}, {"reason", reason}}});
}

// What DOSBox said last, as the reason it gave up.
std::string last_log_line(const fs::path& work) {
  std::ifstream log(work / "dosbox.log");
  std::string line, last;
  while (std::getline(log, line))
    if (!line.empty()) last = line;
  return last.substr(0, 200);
}

// The status the batch file recorded; nullopt when it never got past the program.
std::optional<int> recorded_status(const fs::path& work) {
  std::ifstream status_file(work / "d" / "STATUS.TXT");
  int status = 0;
  if (!(status_file >> status)) return std::nullopt;
  return status & 0xFF;
}

std::optional<int> run_in_dosbox(vpc::Machine& machine, const std::string& host_path, std::string_view tail) {
  const std::string dos_name = dos_name_of(machine, host_path);
  const std::string program = dos_name.empty() ? fs::path(host_path).filename().string() : dos_name;
  vpc::Frontend* frontend = machine.config().frontend;
  if (!frontend || !frontend->live_input()) {
    declined(machine, program, "a scripted run is never handed to DOSBox");
    return std::nullopt;
  }
  if (!have_display()) {
    declined(machine, program, "there is no display for DOSBox");
    return std::nullopt;
  }
  const auto dosbox = find_dosbox();
  if (!dosbox) {
    declined(machine, program, "DOSBox is not installed");
    return std::nullopt;
  }
  if (dos_name.empty() || !runnable(host_path, dos_name)) {
    declined(machine, program, "not a DOS program");
    return std::nullopt;
  }
  if (!safe_tail(tail) || !safe_tail(dos_name)) {
    declined(machine, program, "its command line holds characters DOSBox's shell would act on");
    return std::nullopt;
  }
  const auto work = make_work_dir();
  if (!work) {
    declined(machine, program, "no folder for DOSBox's files");
    return std::nullopt;
  }
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);  // removes the links, never what they point to
    }
  } cleanup{*work};

  const auto batch_name = prepare_mounts(machine, *work, host_path, dos_name);
  if (!batch_name) {
    declined(machine, program, "the pack folder could not be mounted");
    return std::nullopt;
  }
  write_batch(*work, *batch_name, tail);
  const std::string conf_path = write_config(*work);
  // DOSBox's video library now and then fails to reach an X server that has only just started;
  // it says so at once, and a second try gets through.
  for (int attempt = 1;; ++attempt) {
    const auto pid = spawn_dosbox(*dosbox, conf_path, *work, child_environment(*work));
    if (!pid) {
      declined(machine, program, "DOSBox did not start");
      return std::nullopt;
    }
    if (attempt == 1) {
      machine.trace({machine.now(), "dosbox", {{"program", program}, {"ran", true}}});
      say(machine, dos_name + " runs in DOSBox, in a window of its own; back here when it ends.\r\n");
      frontend->retrace(machine);
    }
    if (!wait_for_dosbox(machine, *pid)) return std::nullopt;
    if (attempt == kDisplayAttempts || recorded_status(*work) ||
        last_log_line(*work).find("Can't init SDL") == std::string::npos)
      break;
    std::this_thread::sleep_for(10 * kWaitStep);
  }
  const auto status = recorded_status(*work);
  if (!status) declined(machine, program, "DOSBox ended before the program: " + last_log_line(*work));
  return status;
}

}  // namespace

vpc::ForeignRunner dosbox_runner() { return &run_in_dosbox; }

}  // namespace host
