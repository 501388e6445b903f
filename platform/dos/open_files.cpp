// The folder's files on DOS handles: each handle a descriptor and a position of its own, read
// and written without buffering so that every handle on one file sees every write at once; files
// being created staged and put in place whole; the disk's free space kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/codepage_text.h"
#include "platform/dos/dosfs.h"

namespace fs = std::filesystem;

namespace vpc {

namespace {

int64_t size_of(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

}  // namespace

DosFs::~DosFs() {
  for (auto& [h, f] : files_)
    if (!f.created.is_open()) ::close(f.fd);  // files being created are discarded with them
}

int DosFs::add_file(OpenFile f) {
  int handle = 5;
  while (files_.count(handle)) ++handle;
  if (handle >= 255) {
    if (!f.created.is_open()) ::close(f.fd);
    return -4;  // too many open files
  }
  files_[handle] = std::move(f);
  return handle;
}

int DosFs::create(std::string_view name, int owner) {
  int error = 0;
  const auto p = place(name, &error);
  if (!p) return error;
  const auto valid = valid_name(p->name);
  const auto folder = host_folder(p->folder);
  if (!valid || !folder) return -pc::kDosPathNotFound;
  std::string final_path;
  if (const DirEntry* e = entry_at(Place{p->folder, *valid})) {
    if (e->attribute & (kAttrReadOnly | kAttrDirectory | kAttrHidden | kAttrSystem))
      return -pc::kDosAccessDenied;
    final_path = (fs::path(*folder) / e->host_name).string();
  } else {
    final_path = (fs::path(*folder) / cp437_to_utf8(*valid)).string();
  }
  if (!inside(*folder)) return -pc::kDosPathNotFound;  // a link changed since it was listed
  // Written out of sight and put in place at close: a file cut off by a power-off or a kill is never
  // left half written, and no name a program or a planted link could reach is ever opened.
  OpenFile f;
  std::string error_text;
  if (!f.created.open(final_path, error_text, false, StagedFile::Links::replace))
    return -pc::kDosAccessDenied;
  f.fd = f.created.fd();
  f.host_path = final_path;
  f.owner = owner;
  return add_file(std::move(f));
}

int DosFs::open(std::string_view name, uint8_t mode, int owner) {
  int error = 0;
  const auto p = place(name, &error);
  if (!p) return error;
  const auto valid = valid_name(p->name);
  const auto folder = host_folder(p->folder);
  if (!folder) return -pc::kDosPathNotFound;
  if (!valid) return -pc::kDosFileNotFound;
  OpenFile f;
  f.mode = mode & 3;
  f.owner = owner;
  const DirEntry* e = entry_at(Place{p->folder, *valid});
  const std::string path = (fs::path(*folder) / (e ? e->host_name : cp437_to_utf8(*valid))).string();
  // A file still being created is there for the program that creates it.
  for (const auto& [h, other] : files_) {
    if (other.created.is_open() && other.host_path == path) {
      f.fd = ::dup(other.fd);
      if (f.fd < 0) return -pc::kDosAccessDenied;
      f.host_path = path;
      return add_file(std::move(f));
    }
  }
  if (!e || (e->attribute & kAttrDirectory)) return -pc::kDosFileNotFound;
  if (f.mode != 0 && (e->attribute & kAttrReadOnly)) return -pc::kDosAccessDenied;
  if (!inside(path)) return -pc::kDosFileNotFound;  // a link changed since the folder was listed
  f.fd = ::open(path.c_str(), (f.mode == 0 ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (f.fd < 0) return -pc::kDosAccessDenied;
  f.host_path = path;
  return add_file(std::move(f));
}

bool DosFs::close(int handle) {
  auto it = files_.find(handle);
  if (it == files_.end()) return false;
  OpenFile f = std::move(it->second);
  files_.erase(it);
  if (!f.created.is_open()) return ::close(f.fd) == 0;
  // The file it replaces, if any, leaves the disk as the new one takes its place.
  struct stat old {};
  const bool replaces = ::stat(f.created.target().c_str(), &old) == 0 && S_ISREG(old.st_mode);
  std::string error;
  const bool ok = f.created.commit(error);
  if (ok && replaces) used_ -= old.st_size;
  f.created.discard();
  invalidate();
  return ok;
}

void DosFs::drop(int handle) {
  auto it = files_.find(handle);
  if (it == files_.end()) return;
  if (!it->second.created.is_open()) ::close(it->second.fd);
  files_.erase(it);  // a file being created is discarded with it
}

int DosFs::read(int handle, void* buffer, int count) {
  auto it = files_.find(handle);
  if (it == files_.end()) return -pc::kDosInvalidHandle;
  OpenFile& f = it->second;
  if (f.mode == 1) return -pc::kDosAccessDenied;
  if (count <= 0) return 0;
  const ssize_t n = ::pread(f.fd, buffer, static_cast<std::size_t>(count), f.position);
  if (n < 0) return -pc::kDosAccessDenied;
  f.position += static_cast<uint32_t>(n);
  return static_cast<int>(n);
}

int DosFs::write(int handle, const void* data, int count) {
  auto it = files_.find(handle);
  if (it == files_.end()) return -pc::kDosInvalidHandle;
  OpenFile& f = it->second;
  if (f.mode == 0) return -pc::kDosAccessDenied;
  if (count < 0) return 0;
  const int64_t size = size_of(f.fd);
  const int64_t free = static_cast<int64_t>(free_bytes());
  if (count == 0) {
    if (f.position > size + free) return 0;  // no room to lengthen it so far
    if (::ftruncate(f.fd, f.position) != 0) return -pc::kDosAccessDenied;
    used_ += f.position - size;
    return 0;
  }
  // What fits: below the largest file, and growing the file by no more than the disk has free.
  const int64_t end = std::min({int64_t{f.position} + count, int64_t{kMaxFileSize}, size + free});
  if (end <= f.position) return 0;
  const ssize_t n = ::pwrite(f.fd, data, static_cast<std::size_t>(end - f.position), f.position);
  if (n < 0) return -pc::kDosAccessDenied;
  f.position += static_cast<uint32_t>(n);
  used_ += std::max<int64_t>(size, f.position) - size;
  return static_cast<int>(n);
}

long DosFs::seek(int handle, long offset, uint8_t whence) {
  auto it = files_.find(handle);
  if (it == files_.end()) return -pc::kDosInvalidHandle;
  OpenFile& f = it->second;
  const uint32_t base = whence == 0 ? 0 : whence == 1 ? f.position : static_cast<uint32_t>(size_of(f.fd));
  f.position = base + static_cast<uint32_t>(offset);
  return f.position;
}

std::optional<uint64_t> DosFs::parse_size(std::string_view text) {
  uint64_t n = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + static_cast<uint64_t>(text[i] - '0');
    if (n > (1ull << 40)) return std::nullopt;
  }
  if (i == 0) return std::nullopt;
  std::string unit(text.substr(i));
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (unit.size() == 2 && unit[1] == 'B') unit.pop_back();
  const int shift = unit.empty() || unit == "B" ? 0
                    : unit == "K"               ? 10
                    : unit == "M"               ? 20
                    : unit == "G"               ? 30
                                                : -1;
  if (shift < 0 || n > (1ull << (40 - shift))) return std::nullopt;
  return n << shift;
}

int DosFs::remove(std::string_view name) {
  int error = 0;
  const auto p = place(name, &error);
  if (!p) return error;
  std::string folder;
  const DirEntry* e = entry_at(*p, &folder);
  if (!e) return folder.empty() && !host_folder(p->folder) ? -pc::kDosPathNotFound : -pc::kDosFileNotFound;
  // DOS deletes files, and no file it keeps read-only.
  if (e->attribute & (kAttrDirectory | kAttrReadOnly)) return -pc::kDosAccessDenied;
  const fs::path path = fs::path(folder) / e->host_name;
  struct stat st {};
  const int64_t size = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
  std::error_code ec;
  const bool removed = fs::remove(path, ec);
  invalidate();
  if (!removed) return -pc::kDosAccessDenied;
  kept_.erase(path.string());
  used_ -= size;
  return 0;
}

bool DosFs::in_use(const std::string& host_path) const {
  const std::string below = host_path + "/";
  for (const auto& [h, f] : files_)
    if (f.host_path == host_path || f.host_path.rfind(below, 0) == 0) return true;
  return false;
}

void DosFs::close_all(int owner, bool commit) {
  std::vector<int> mine;
  for (auto& [h, f] : files_)
    if (f.owner == owner) mine.push_back(h);
  for (int h : mine) {
    if (commit)
      close(h);
    else
      drop(h);
  }
}

}  // namespace vpc
