// DOS names and files over a host folder: 8.3 names (and short aliases for host names DOS never
// had), the files on handles, and find first / find next in directory order.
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

  // The upper-case name when `name` is one DOS accepts for a file of the current directory
  // (8.3, no drive, no path, no device); nullopt otherwise.
  static std::optional<std::string> valid_name(std::string_view name);
  static bool is_device_name(std::string_view upper_name);

  const std::vector<DirEntry>& entries();
  const DirEntry* find(std::string_view dos_name);
  // The DOS name of the file whose host name, in code page 437, is `typed` (DOS's upper case on
  // both sides) and whose DOS name is another; empty when there is none.
  std::string alias_of_host_name(std::string_view typed);
  std::optional<std::string> host_path(std::string_view dos_name);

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

  bool find_first(pc::FindRecord* record, std::string_view pattern, uint16_t attributes);
  bool find_next(pc::FindRecord* record);

  void invalidate() { listed_ = false; }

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

 private:
  struct OpenFile {
    int fd = -1;         // a descriptor of its own; positions are kept here, not by the host
    StagedFile created;  // open while creating: put in place whole at close
    std::string dos_name;  // of a file being created, which other opens of it share
    uint32_t position = 0;
    uint8_t mode = 2;  // 0 read, 1 write, 2 both
    int owner = 0;
  };
  int add_file(OpenFile f);
  void drop(int handle);
  void refresh();
  bool fill_record(pc::FindRecord* record, std::size_t from);

  std::string dir_;
  std::vector<DirEntry> entries_;
  bool listed_ = false;
  int64_t listed_mtime_ = 0;
  std::map<int, OpenFile> files_;
  uint64_t disk_bytes_ = kDefaultDisk;
  int64_t used_ = 0;  // what the programs added to the folder, less what they took away
};

}  // namespace vpc
