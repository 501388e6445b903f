/*
 * Starts a program with a merged environment, waits for it to end and returns its status with its
 * standard error. Input and standard output go to /dev/null. Standard error passes through a
 * temporary file, which is read once the program has ended and then deleted, so a long message
 * cannot block the program as a full pipe would.
 */
#include "spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

extern char** environ;

namespace tests {

Spawned spawn(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& environment) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  // These pointers refer into words, which must stay unchanged until the program has started.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::vector<std::string> env = environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    // Keeps the '=' so that only whole names match: PATH= does not match an entry for PATHEXT=.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& mine : environment) replaced = replaced || mine.rfind(name, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  char err_path[] = "/tmp/spawn-stderr-XXXXXX";
  const int err_fd = mkstemp(err_path);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Both sides share the open file, so the program writes to it without needing its name.
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  Spawned r;
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(err_fd);
  r.err = read_file(err_path);
  std::remove(err_path);
  return r;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tests
