/*
 * Writes a file under no name or a hidden one, then gives it the target's name in one step. open()
 * settles the target, refuses what cannot be replaced, and leaves a descriptor the caller writes
 * through; commit() or discard() ends it. An unnamed file is tried first and enters the folder
 * through linkat, while a named one is renamed. Devices and pipes skip all this and are written
 * directly. The helpers report through errno, which open() reads to choose the next attempt, so
 * nothing may disturb it in between.
 */
#include "platform/dos/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <string_view>

namespace vpc {

namespace {

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of links to the name that is finally written, as a shell's redirection does.
bool resolve_links(std::string& path, std::string& error) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    // A name that cannot be examined ends the walk as a success: a target that does not exist yet
    // is normal, and other errors show up when the file is opened.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) {
      error = std::strerror(errno);
      return false;
    }
    const std::string link(buffer, static_cast<std::size_t>(n));
    // A relative link counts from the folder that holds it, not the working directory: out/a
    // pointing to b/c becomes out/b/c.
    path = link[0] == '/' ? link : folder_of(path) + "/" + link;
  }
  error = std::strerror(ELOOP);
  return false;
}

std::string random_suffix() {
  static std::mt19937_64 generator{std::random_device{}()};
  static const char* letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < 8; ++i) s += letters[generator() % 36];
  return s;
}

std::string hidden_name_beside(const std::string& target) {
  return folder_of(target) + "/." + name_of(target) + "." + random_suffix() + ".tmp";
}

std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

StagedFile::~StagedFile() { discard(); }

// The member defaults have already set fd_ to -1, so the discard() in the assignment finds nothing
// to drop.
StagedFile::StagedFile(StagedFile&& other) noexcept { *this = std::move(other); }

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = other.fd_;
    kind_ = other.kind_;
    unnamed_ = other.unnamed_;
    links_ = other.links_;
    target_ = std::move(other.target_);
    temp_path_ = std::move(other.temp_path_);
    // The source must give up both descriptor and hidden name, or its destructor would close and
    // unlink what now belongs here.
    other.fd_ = -1;
    other.temp_path_.clear();
  }
  return *this;
}

bool StagedFile::open(const std::string& target, std::string& error, bool allow_stream, Links links) {
  discard();
  target_ = target;
  links_ = links;
  if (links == Links::follow && !resolve_links(target_, error)) return false;
  struct stat st {};
  if (links == Links::replace && ::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The link's name is what gets replaced; where it points is never opened.
  } else if (::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = std::strerror(EISDIR);
      return false;
    }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
      if (!allow_stream) {
        error = "not a regular file";
        return false;
      }
      // O_NOCTTY keeps a terminal opened here from becoming the controlling one. Opening a fifo
      // waits until it has a reader.
      fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
      }
      kind_ = Target::stream;
      return true;
    }
    if (!S_ISREG(st.st_mode)) {
      error = "not a regular file";
      return false;
    }
    // A file without write permission is kept, as writing into it would be refused.
    if (::access(target_.c_str(), W_OK) != 0) {
      error = std::strerror(errno);
      return false;
    }
  }
  kind_ = Target::replace;
  const std::string dir = folder_of(target_);
  // A missing folder or a refused permission would stop a named file too, so those errors end
  // here. Others, such as EOPNOTSUPP, mean only that unnamed files do not work, and the hidden
  // name is tried.
  if (open_unnamed(dir) || (errno != ENOENT && errno != ENOTDIR && errno != EACCES && open_named(dir))) {
    // The replacement keeps the permissions of the file it replaces.
    if (::lstat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd_, st.st_mode & 07777);
    return true;
  }
  error = std::strerror(errno);
  return false;
}

bool StagedFile::open_unnamed(const std::string& dir) {
#ifdef O_TMPFILE
  // Linking an unnamed file in goes through /proc; without it there is no way to give it a name.
  if (::access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return false;
  }
  // O_EXCL is left out on purpose: with O_TMPFILE it would forbid linking the file in later.
  fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  unnamed_ = fd_ >= 0;
  return unnamed_;
#else
  (void)dir;
  errno = EOPNOTSUPP;
  return false;
#endif
}

bool StagedFile::open_named(const std::string& dir) {
  (void)dir;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = hidden_name_beside(target_);
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      unnamed_ = false;
      // Recorded only once the file is created, so discard() cannot unlink a file of that name
      // made by someone else.
      temp_path_ = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool StagedFile::link_into_place(std::string& error) {
  const std::string from = proc_path(fd_);
  // Straight to its name when nothing is there; over an existing file through a fresh name and a
  // rename, which replaces it in one step.
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) {
    error = std::strerror(errno);
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = hidden_name_beside(target_);
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      error = std::strerror(errno);
      return false;
    }
    if (::rename(name.c_str(), target_.c_str()) == 0) return true;
    error = std::strerror(errno);
    ::unlink(name.c_str());
    return false;
  }
  error = std::strerror(EEXIST);
  return false;
}

bool StagedFile::commit(std::string& error, Durability durability) {
  if (fd_ < 0) {
    error = std::strerror(EBADF);
    return false;
  }
  if (kind_ == Target::stream) {
    const bool ok = ::close(fd_) == 0;
    if (!ok) error = std::strerror(errno);
    fd_ = -1;
    return ok;
  }
  // The sync comes before the name is given, so the name cannot reach the disk ahead of the
  // contents. EINVAL means the descriptor does not support syncing and is let pass.
  bool ok = durability == Durability::unsynced || ::fsync(fd_) == 0 || errno == EINVAL;
  if (!ok) error = std::strerror(errno);
  struct stat st {};
  if (ok && ::lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
      !(links_ == Links::replace && S_ISLNK(st.st_mode))) {
    error = "not a regular file";
    ok = false;
  }
  if (ok) {
    if (unnamed_) {
      ok = link_into_place(error);
    } else if (::rename(temp_path_.c_str(), target_.c_str()) == 0) {
      // After the rename the hidden name is gone; clearing it keeps the unlink below for failed
      // commits.
      temp_path_.clear();
    } else {
      error = std::strerror(errno);
      ok = false;
    }
  }
  // An error from close is reported only if nothing failed earlier, so the first cause is kept.
  if (::close(fd_) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  fd_ = -1;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  return ok;
}

// Closing is enough for an unnamed file, which the system then frees. Calling it again, or after
// commit(), does nothing, as both leave fd_ at -1 and the name empty.
void StagedFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
}

}  // namespace vpc
