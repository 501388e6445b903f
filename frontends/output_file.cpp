#include "frontends/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

namespace {
constexpr std::size_t kBufferBytes = 1 << 16;
}

bool OutputFile::fail(const std::string& reason) {
  if (!failed_) error_ = "cannot write '" + path_ + "': " + reason;
  failed_ = true;
  return false;
}

bool OutputFile::open(const std::string& path) {
  discard();
  path_ = path;
  failed_ = false;
  error_.clear();
  written_ = 0;
  std::string reason;
  if (!file_.open(path, reason)) return fail(reason);
  buffer_.reserve(kBufferBytes);
  return true;
}

bool OutputFile::flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(file_.fd(), buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      buffer_.clear();
      return fail(n < 0 ? std::strerror(errno) : "nothing was written");
    }
    done += static_cast<std::size_t>(n);
  }
  written_ += done;
  buffer_.clear();
  return true;
}

bool OutputFile::write(const void* data, std::size_t size) {
  if (failed_ || !file_.is_open()) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const std::size_t n = std::min(size, kBufferBytes - buffer_.size());
    buffer_.insert(buffer_.end(), bytes, bytes + n);
    bytes += n;
    size -= n;
    if (buffer_.size() == kBufferBytes && !flush()) return false;
  }
  return true;
}

bool OutputFile::write_at(uint64_t offset, const void* data, std::size_t size) {
  if (failed_ || !file_.is_open() || !can_rewrite()) return false;
  if (!flush()) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(file_.fd(), bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? std::strerror(errno) : "nothing was written");
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool OutputFile::close() {
  if (!file_.is_open()) return fail(std::strerror(EBADF));
#ifdef __linux__
  // A file written whole at its end gets its blocks before its bytes: a file system that puts off
  // choosing them (ext4) otherwise writes the file out when its name replaces another's, and on a
  // busy disk that alone takes milliseconds. Where it cannot, the bytes are written all the same.
  if (!failed_ && written_ == 0 && !buffer_.empty() && can_rewrite())
    (void)::fallocate(file_.fd(), 0, 0, static_cast<off_t>(buffer_.size()));
#endif
  if (failed_ || !flush()) {
    file_.discard();
    return false;
  }
  std::string reason;
  // What a run writes it can write again: put in place whole, without waiting for the disk.
  if (!file_.commit(reason, vpc::StagedFile::Durability::unsynced)) return fail(reason);
  return true;
}

void OutputFile::discard() {
  file_.discard();
  buffer_.clear();
}

}  // namespace host
