// A file written out of sight beside its target and put in place whole when it is complete, so
// that a failed write, a stop or a kill leaves the old file (or nothing) and never half a file.
//
// Where the host allows it the file has no name until it is put in place (an unnamed file of the
// folder, linked in at the end), so a kill leaves nothing behind; elsewhere it gets a fresh hidden
// name created exclusively. Either way a name planted in the folder is never opened or followed.
#pragma once

#include <string>

namespace vpc {

class StagedFile {
 public:
  enum class Target {
    replace,  // a regular file, or nothing yet: staged and put in place at commit
    stream,   // a character device or a pipe (/dev/null, a terminal, a fifo): written straight into
  };

  StagedFile() = default;
  ~StagedFile();  // discards what was not committed
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  enum class Links {
    follow,   // a link at the target is followed and the file it names is replaced (the user's outputs)
    replace,  // a link at the target is replaced by the file itself (the DOS folder, which nothing escapes)
  };

  // Starts the file that is to become `target`. Anything that is neither a regular file nor a
  // character device or pipe (a folder, a block device, a socket) is refused; so is a streamed
  // target when `allow_stream` is false. On failure, `error` says why in a few words ("No such
  // file or directory").
  bool open(const std::string& target, std::string& error, bool allow_stream = true, Links links = Links::follow);
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  Target kind() const { return kind_; }
  const std::string& target() const { return target_; }

  enum class Durability {
    // On the disk before it takes the name: a power cut just after leaves the old file or the
    // new one, whole. For what the user made and cannot make again (a DOS program's files).
    synced,
    // Put in place as written, left to the system to write out: the old file or the new one for
    // every program that reads it, but a power cut soon after may lose the new one. For what a
    // run writes about itself (a screenshot, a dump, a trace, a sound, a film), which running it
    // again makes again; waiting for the disk would cost a preview more than all else it does.
    unsynced,
  };

  // Puts the file in place, replacing a regular file of that name (a link to one: the file it
  // names). The descriptor is closed either way. A target that was replaced meanwhile by
  // something that is not a regular file is left alone and the commit fails.
  bool commit(std::string& error, Durability durability = Durability::synced);
  // Drops the file; the target stays as it was.
  void discard();

 private:
  bool open_unnamed(const std::string& dir);
  bool open_named(const std::string& dir);
  bool link_into_place(std::string& error);

  int fd_ = -1;
  Target kind_ = Target::replace;
  bool unnamed_ = false;
  Links links_ = Links::follow;
  std::string target_;     // where the file goes (a link's final target)
  std::string temp_path_;  // the hidden name while it is being written, if it has one
};

}  // namespace vpc
