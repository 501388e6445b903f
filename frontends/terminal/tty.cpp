/*
 * Switches the terminal on standard input and output to raw modes and the alternate screen, and
 * puts it back on the ways out a process can catch. enter() saves the old modes and both escape
 * sequences in g_saved before it installs the signal handlers, since they can read nothing else.
 * leave(), the handlers and the exit hook all go through restore_terminal(), which g_active lets
 * act once per entry. Resize and resume handlers only leave flags, which the run collects with
 * take_resized() and take_resumed().
 */
#include "frontends/terminal/tty.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ARTPACK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARTPACK_ASAN 1
#endif
#endif
#ifdef ARTPACK_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace terminal {

namespace {

// Everything the signal handlers touch: plain data, written before the handlers go in.
struct Saved {
  termios cooked{};
  termios raw{};
  char enter[64] = {};
  std::size_t enter_length = 0;
  char leave[96] = {};
  std::size_t leave_length = 0;
  // Indexed by signal number: the dispositions from before install_hooks(), which the handlers put
  // back before the signal acts again.
  struct sigaction previous[NSIG] = {};
  bool caught[NSIG] = {};
};
Saved g_saved;
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;
bool g_hooks_installed = false;

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

constexpr int kTerminateSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Gives up silently on an error, as a handler has nobody to report it to.
void write_fully(const char* data, std::size_t length) {  // async-signal-safe
  while (length > 0) {
    const ssize_t n = ::write(kOut, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

// The way back, from anywhere: only async-signal-safe calls.
void restore_terminal() {
  if (!g_active) return;
  // Cleared first, so a later call, such as the exit hook after leave(), does nothing.
  g_active = 0;
  const int saved_errno = errno;
  write_fully(g_saved.leave, g_saved.leave_length);
  ::tcsetattr(kIn, TCSADRAIN, &g_saved.cooked);
  // A handler can interrupt code that is about to read errno.
  errno = saved_errno;
}

void apply_raw() {
  const int saved_errno = errno;
  ::tcsetattr(kIn, TCSADRAIN, &g_saved.raw);
  write_fully(g_saved.enter, g_saved.enter_length);
  g_active = 1;
  errno = saved_errno;
}

// The signal is blocked while its handler runs, so the raised one stays pending and takes effect
// on return. With the default disposition a shell then reports SIGTERM as 128 + 15 = 143.
void on_terminate(int sig) {
  restore_terminal();
  // End as the signal would have ended us, under its disposition from before.
  ::sigaction(sig, &g_saved.previous[sig], nullptr);
  ::raise(sig);
}

void on_crash(int sig, siginfo_t* info, void*) {
  restore_terminal();
  ::sigaction(sig, &g_saved.previous[sig], nullptr);
  // A sent signal is raised again; a fault happens again when this handler returns, now
  // under the previous handler (a sanitizer's report, or the core dump).
  if (info->si_code <= 0 || sig == SIGABRT) ::raise(sig);
}

void install(int sig, void (*handler)(int));

// SIGCONT arrives while g_active is still 0, so on_continue does nothing and the modes are
// re-applied here.
void on_suspend(int) {
  const bool was_active = g_active;
  restore_terminal();
  ::signal(SIGTSTP, SIG_DFL);
  // SIGTSTP is blocked inside its own handler; without unblocking it the raise would not stop the
  // process at this point.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);  // stopped here until continued
  install(SIGTSTP, on_suspend);
  if (was_active) {
    apply_raw();
    g_resumed = 1;
  }
}

void on_continue(int) {
  // Stopped by a signal that cannot be caught: the shell may have changed the modes meanwhile.
  if (g_active) {
    apply_raw();
    g_resumed = 1;
  }
}

void on_resize(int) { g_resized = 1; }

void install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes restart, but poll() does not, so a resize still wakes
  // wait_input().
  action.sa_flags = SA_RESTART;
  ::sigaction(sig, &action, nullptr);
}

// Signals that were ignored when we started stay ignored, as a shell set them up.
bool was_ignored(int sig) {
  struct sigaction old {};
  ::sigaction(sig, nullptr, &old);
  // With SA_SIGINFO set the handler is held in sa_sigaction, and sa_handler says nothing.
  return !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
}

void install_hooks() {
  // A second pass would record our own handlers as the previous ones, and on_terminate would then
  // raise into itself without end.
  if (g_hooks_installed) return;
  g_hooks_installed = true;
  // A stack for the crash handlers, so that a stack overflow can still put the terminal back.
  static char alternate_stack[64 * 1024];
  stack_t current{};
  // An alternate stack that is already set up is kept.
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t ours{};
    ours.ss_sp = alternate_stack;
    ours.ss_size = sizeof alternate_stack;
    ::sigaltstack(&ours, nullptr);
  }
  for (int sig : kTerminateSignals) {
    if (was_ignored(sig)) continue;
    struct sigaction action {};
    action.sa_handler = on_terminate;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, &g_saved.previous[sig]);
    g_saved.caught[sig] = true;
  }
  for (int sig : kCrashSignals) {
    struct sigaction action {};
    action.sa_sigaction = on_crash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigaction(sig, &action, &g_saved.previous[sig]);
    g_saved.caught[sig] = true;
  }
  if (!was_ignored(SIGTSTP)) install(SIGTSTP, on_suspend);
  install(SIGCONT, on_continue);
  install(SIGWINCH, on_resize);
  // exit() does not destroy objects on the stack, so ~Tty() alone would miss it.
  std::atexit(restore_terminal);
#ifdef ARTPACK_ASAN
  __sanitizer_set_death_callback(restore_terminal);
#endif
}

// Copies no terminating zero; the length alone marks the end.
void set_sequence(char* target, std::size_t capacity, std::size_t& length, const std::string& s) {
  length = std::min(s.size(), capacity);
  std::memcpy(target, s.data(), length);
}

}  // namespace

bool Tty::available() {
  const char* t = std::getenv("TERM");
  return ::isatty(kIn) && ::isatty(kOut) && t && *t && std::strcmp(t, "dumb") != 0;
}

std::string Tty::term_name() {
  const char* t = std::getenv("TERM");
  return t ? t : "";
}

bool Tty::enter(std::string& error) {
  // Reading the modes again now would save the raw ones as those to go back to.
  if (g_active) return true;
  if (::tcgetattr(kIn, &g_saved.cooked) != 0) {
    error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  termios raw = g_saved.cooked;
  // With these off, Enter arrives as 13 rather than 10, and Ctrl+S and Ctrl+Q as plain bytes.
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // Without ISIG, Ctrl+C is byte 3 for the program and raises no SIGINT.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // Both zero make read() return 0 at once when nothing is typed, which read_available() relies
  // on.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  g_saved.raw = raw;
  // The Linux console takes no cursor shapes of this form.
  const bool shapes = term_name().rfind("linux", 0) != 0;
  set_sequence(g_saved.enter, sizeof g_saved.enter, g_saved.enter_length, "\x1b[?1049h\x1b[?7l\x1b[?25l");
  set_sequence(
      g_saved.leave, sizeof g_saved.leave, g_saved.leave_length,
      std::string("\x1b[?2026l\x1b[0m") + (shapes ? "\x1b[0 q" : "") + "\x1b[?25h\x1b[?7h\x1b[?1049l");
  install_hooks();
  if (::tcsetattr(kIn, TCSADRAIN, &g_saved.raw) != 0) {
    error = std::string("cannot put the terminal in raw mode: ") + std::strerror(errno);
    return false;
  }
  write_fully(g_saved.enter, g_saved.enter_length);
  g_active = 1;
  return true;
}

void Tty::leave() { restore_terminal(); }

// On false the arguments still hold a usable size.
bool Tty::size(int& columns, int& rows) const {
  winsize ws{};
  if (::ioctl(kOut, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns = ws.ws_col;
    rows = ws.ws_row;
    return true;
  }
  // A terminal that does not know its size (a serial line): take it to be the PC's screen.
  columns = 80;
  rows = 25;
  return false;
}

std::string Tty::read_available() {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(kIn, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    // A short read means the queue was emptied.
    if (static_cast<std::size_t>(n) < sizeof buffer) break;
  }
  return out;
}

// A timeout also gives true, so true does not promise input. After a hang-up it stays true while
// bytes are left to read.
bool Tty::wait_input(int timeout_ms) {
  pollfd p{kIn, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) < 0) return errno == EINTR;
  return !(p.revents & (POLLHUP | POLLERR | POLLNVAL)) || (p.revents & POLLIN);
}

bool Tty::write(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t length = bytes.size();
  while (length > 0) {
    const ssize_t n = ::write(kOut, data, length);
    if (n < 0 && errno == EINTR) continue;
    // The output may be non-blocking: wait up to 100 ms for room, then let write() itself decide.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{kOut, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Several resizes between two calls count as one.
bool Tty::take_resized() {
  const bool r = g_resized;
  g_resized = 0;
  return r;
}

bool Tty::take_resumed() {
  const bool r = g_resumed;
  g_resumed = 0;
  return r;
}

}  // namespace terminal
