// DOS names and files over a host folder: 8.3 names (and short aliases for host names DOS never
// had) in the folder and every folder inside it, paths from the current directory, the files on
// handles, and find first / find next in directory order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/staged_file.h"
#include "platform/pc.h"

namespace vpc {

enum : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

struct DirEntry {
  std::string host_name;
  std::string dos_name;  // 8.3, upper case
  uint8_t attribute = kAttrArchive;
  uint32_t size = 0;
  uint16_t time = 0, date = 0;
};

class DosFs {
 public:
  explicit DosFs(std::string host_dir);
  ~DosFs();
  DosFs(const DosFs&) = delete;
  DosFs& operator=(const DosFs&) = delete;
  const std::string& host_dir() const { return dir_; }

  // The upper-case name when `name` is one DOS accepts for one entry of a folder (8.3, no drive,
  // no path, no device); nullopt otherwise.
  static std::optional<std::string> valid_name(std::string_view name);
  static bool is_device_name(std::string_view upper_name);

  // Every call below that takes a name takes a DOS path: an optional C:, then folders parted by
  // backslashes, from the root when it starts with one, else from the current directory. A `..`
  // above the root stays at the root, so no path leads out of the folder.
  struct Place {
    std::vector<std::string> folder;  // the folders from the root, 8.3 names
    std::string name;                 // the last part as given, upper case; may be empty, . or ..
  };
  // The place a path names, or minus the DOS error (3, path not found).
  std::optional<Place> place(std::string_view path, int* error = nullptr) const;

  const std::vector<DirEntry>& entries();  // the root's
  const DirEntry* find(std::string_view path);
  // The DOS name of the file whose host name, in code page 437, is the last part of `typed`
  // (DOS's upper case on both sides) and whose DOS name is another; empty when there is none.
  std::string alias_of_host_name(std::string_view typed);
  std::optional<std::string> host_path(std::string_view path);
  // The DOS path of `path` from the root, without drive or leading backslash ("M\PLAY.EXE").
  std::optional<std::string> full_name(std::string_view path);

  // ---- folders: 0, or minus a DOS error code ----
  int make_dir(std::string_view path);
  int remove_dir(std::string_view path);
  int change_dir(std::string_view path);
  const std::string& current_dir() const { return cwd_; }  // "" at the root, else "M\DATA"
  static constexpr std::size_t kMaxPath = 63;              // what 47h's 64 bytes hold
  // 56h: a file renamed, or moved to another folder; a folder renamed where it stands.
  int rename(std::string_view from, std::string_view to);
  // 43h AL=01h: read-only through the host file's write bits; hidden, system and archive kept by
  // this machine for as long as it runs.
  int set_attributes(std::string_view path, uint16_t attributes);

  // Results are handles (5 and up) or minus a DOS error code. Every handle on one file reaches
  // the same bytes: a write through one is there for the next read through any other.
  int create(std::string_view name, int owner);
  int open(std::string_view name, uint8_t mode, int owner);
  bool close(int handle);
  int read(int handle, void* buffer, int count);
  // A count of 0 cuts the file (or lengthens it) at the position, as DOS does. A write past
  // what the disk has free writes what fits; nothing grows past kMaxFileSize.
  int write(int handle, const void* data, int count);
  // DOS's positions are 32 bits: whence 0 from the start, 1 from the position, 2 from the end.
  long seek(int handle, long offset, uint8_t whence);
  int remove(std::string_view name);  // 0, or minus a DOS error code
  bool is_open(int handle) const { return files_.count(handle) != 0; }
  // At a program's end DOS closes what it left open; at power-off, files being created are
  // dropped, so that a file is either complete or not there.
  void close_all(int owner, bool commit);

  // 0, or the DOS error: 2 nothing matches, 3 no such folder.
  int find_first(pc::FindRecord* record, std::string_view pattern, uint16_t attributes);
  bool find_next(pc::FindRecord* record);
  // The entries of a folder, `.` and `..` first where it is not the root; nullptr when it is no
  // folder. The folder's search number, kept in a search's record, finds it again.
  const std::vector<DirEntry>* folder_entries(const std::vector<std::string>& folder);
  uint16_t search_number(const std::vector<std::string>& folder);
  const std::vector<DirEntry>* searched_entries(uint16_t number);

  void invalidate() {
    for (auto& [path, l] : listings_) l.listed = false;
  }

  // The disk the folder stands for: so many bytes free when the machine starts; what the
  // programs add to the folder takes from it and what they cut or delete gives it back.
  void set_disk(uint64_t free_bytes) { disk_bytes_ = free_bytes; }
  uint64_t disk_bytes() const { return disk_bytes_; }
  uint64_t free_bytes() const { return used_ >= static_cast<int64_t>(disk_bytes_) ? 0 : disk_bytes_ - used_; }
  static constexpr uint32_t kMaxFileSize = 0x7FFFFFFF;  // 2 GB - 1, as FAT16 keeps sizes
  static constexpr uint64_t kDefaultDisk = 256ull << 20;
  // A disk size as a person writes it: 256M, 1G, 64K, 1000000 (bytes); nullopt when it is not one.
  static std::optional<uint64_t> parse_size(std::string_view text);
  // Whether a host path, its links followed, is inside the folder.
  bool inside(const std::string& host_path) const;
  // Whether a file of the folder is open or being created at or below `host_path`.
  bool in_use(const std::string& host_path) const;

 private:
  struct Listing {
    std::vector<DirEntry> entries;
    bool listed = false;
    int64_t mtime = 0;
  };
  struct OpenFile {
    int fd = -1;            // a descriptor of its own; positions are kept here, not by the host
    StagedFile created;     // open while creating: put in place whole at close
    std::string host_path;  // the name it has or will have in its folder
    uint32_t position = 0;
    uint8_t mode = 2;  // 0 read, 1 write, 2 both
    int owner = 0;
  };
  int add_file(OpenFile f);
  void drop(int handle);
  Listing& listing(const std::string& host_dir, bool root);
  void refresh(const std::string& host_dir, Listing& l, bool root);
  std::optional<std::string> host_folder(const std::vector<std::string>& folder);
  // The entry a place names in its folder (never `.` or `..`), with the folder's host path.
  const DirEntry* entry_at(const Place& p, std::string* folder_host = nullptr);
  bool fill_record(pc::FindRecord* record, std::size_t from);
  uint8_t kept_attributes(const std::string& host_path, uint8_t from_host) const;

  std::string dir_;
  std::map<std::string, Listing> listings_;         // by host path
  std::vector<std::vector<std::string>> searched_;  // the folders searched, by search number
  std::string cwd_;
  std::map<std::string, uint8_t> kept_;  // hidden, system, archive a program set, by host path
  std::map<int, OpenFile> files_;
  uint64_t disk_bytes_ = kDefaultDisk;
  int64_t used_ = 0;  // what the programs added to the folder, less what they took away
};

}  // namespace vpc
