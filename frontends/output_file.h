// A file the run writes for the user (--dump, --screenshot, --trace, --audio, a recording): opened
// before the machine starts, so a path that cannot be written is reported before a long run and
// not after it; written beside its target and put in place only when complete, so a failed write
// leaves what was there before and never an empty or half file (without waiting for the disk: the
// run can make it again, see StagedFile::Durability); never removing or replacing what is not a
// regular file (a device or a pipe is written into, as a shell's redirection does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/staged_file.h"

namespace host {

class OutputFile {
 public:
  bool open(const std::string& path);
  bool is_open() const { return file_.is_open(); }
  // Buffered; after the first failure nothing more is written and close() reports it.
  bool write(const void* data, std::size_t size);
  bool write(const std::string& text) { return write(text.data(), text.size()); }
  // Rewrites bytes already written (a header's sizes); only where the target can seek.
  bool can_rewrite() const { return file_.kind() == vpc::StagedFile::Target::replace; }
  bool write_at(uint64_t offset, const void* data, std::size_t size);
  uint64_t size() const { return written_ + buffer_.size(); }
  // Puts the file in place; false when anything failed, and then the target is as it was.
  bool close();
  // Drops what was written; the target is as it was.
  void discard();
  // Why the last open, write or close failed: "cannot write 'PATH': No space left on device".
  const std::string& error() const { return error_; }

 private:
  bool flush();
  bool fail(const std::string& reason);

  vpc::StagedFile file_;
  std::string path_;
  std::vector<char> buffer_;
  uint64_t written_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace host
