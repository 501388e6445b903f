// The folders inside the pack's folder as DOS programs change them: the current directory, making
// and removing folders, renaming and moving, and the attributes a program sets.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/codepage_text.h"
#include "platform/dos/dosfs.h"

namespace fs = std::filesystem;

namespace vpc {

namespace {

std::string joined(const std::vector<std::string>& folder) {
  std::string out;
  for (const std::string& part : folder) out += (out.empty() ? "" : "\\") + part;
  return out;
}

// A path's place taken whole as a folder: its last part too, `.` and `..` among them.
std::vector<std::string> as_folder(const DosFs::Place& p) {
  std::vector<std::string> folder = p.folder;
  if (p.name == "..") {
    if (!folder.empty()) folder.pop_back();
  } else if (!p.name.empty() && p.name != ".") {
    folder.push_back(p.name);
  }
  return folder;
}

bool exists_on_host(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

}  // namespace

std::optional<std::string> DosFs::full_name(std::string_view path) {
  const auto p = place(path);
  if (!p || p->name.empty()) return std::nullopt;
  std::vector<std::string> all = p->folder;
  all.push_back(p->name);
  return joined(all);
}

int DosFs::change_dir(std::string_view path) {
  int error = 0;
  const auto p = place(path, &error);
  if (!p) return error;
  // "C:" alone names the drive's current directory, which stays.
  if (p->name.empty() && p->folder.empty() && !path.empty() && path.back() == ':') return 0;
  if (path.empty()) return -pc::kDosPathNotFound;
  const std::vector<std::string> folder = as_folder(*p);
  if (!folder_entries(folder)) return -pc::kDosPathNotFound;
  const std::string dos = joined(folder);
  if (dos.size() > kMaxPath) return -pc::kDosPathNotFound;
  cwd_ = dos;
  return 0;
}

int DosFs::make_dir(std::string_view path) {
  int error = 0;
  const auto p = place(path, &error);
  if (!p) return error;
  const auto folder = host_folder(p->folder);
  if (!folder) return -pc::kDosPathNotFound;
  const auto valid = valid_name(p->name);
  if (!valid) return -pc::kDosPathNotFound;
  std::vector<std::string> made = p->folder;
  made.push_back(*valid);
  if (joined(made).size() > kMaxPath) return -pc::kDosPathNotFound;
  const fs::path target = fs::path(*folder) / cp437_to_utf8(*valid);
  // Nothing of that name, not even one no call shows (a link leading outside), is replaced.
  if (entry_at(Place{p->folder, *valid}) || exists_on_host(target)) return -pc::kDosAccessDenied;
  if (!inside(*folder) || ::mkdir(target.c_str(), 0777) != 0) return -pc::kDosAccessDenied;
  invalidate();
  return 0;
}

int DosFs::remove_dir(std::string_view path) {
  int error = 0;
  const auto p = place(path, &error);
  if (!p) return error;
  const std::vector<std::string> folder = as_folder(*p);
  if (folder.empty()) return -pc::kDosAccessDenied;  // the root
  const auto host = host_folder(folder);
  if (!host) return -pc::kDosPathNotFound;
  // The current directory, or one it is in, stays (DOS's error 16).
  const std::string dos = joined(folder);
  if (cwd_ == dos || cwd_.rfind(dos + "\\", 0) == 0) return -16;
  // A file being created in it has no entry yet on the host, but DOS already counts it.
  if (in_use(*host)) return -pc::kDosAccessDenied;
  // rmdir removes only an empty folder and never follows a link, so nothing in it is lost.
  if (!inside(*host) || ::rmdir(host->c_str()) != 0) return -pc::kDosAccessDenied;
  kept_.erase(*host);
  invalidate();
  return 0;
}

int DosFs::rename(std::string_view from, std::string_view to) {
  int error = 0;
  const auto a = place(from, &error);
  if (!a) return error;
  const auto b = place(to, &error);
  if (!b) return error;
  std::string from_folder, to_folder;
  const DirEntry* e = entry_at(*a, &from_folder);
  if (!e) return host_folder(a->folder) ? -pc::kDosFileNotFound : -pc::kDosPathNotFound;
  const std::string from_host = (fs::path(from_folder) / e->host_name).string();
  const bool folder = e->attribute & kAttrDirectory;
  const auto target_folder = host_folder(b->folder);
  if (!target_folder) return -pc::kDosPathNotFound;
  const auto valid = valid_name(b->name);
  if (!valid || entry_at(Place{b->folder, *valid})) return -pc::kDosAccessDenied;
  // A folder keeps its place, and none the current directory is in is renamed under it.
  if (folder) {
    std::vector<std::string> whole = a->folder;
    whole.push_back(e->dos_name);
    const std::string dos = joined(whole);
    if (b->folder != a->folder || cwd_ == dos || cwd_.rfind(dos + "\\", 0) == 0) return -pc::kDosAccessDenied;
  }
  const fs::path target = fs::path(*target_folder) / cp437_to_utf8(*valid);
  if (exists_on_host(target) || !inside(*target_folder) || in_use(from_host)) return -pc::kDosAccessDenied;
  std::error_code ec;
  fs::rename(from_host, target, ec);
  invalidate();
  if (ec) return -pc::kDosAccessDenied;
  if (auto kept = kept_.find(from_host); kept != kept_.end()) {
    kept_[target.string()] = kept->second;
    kept_.erase(from_host);
  }
  return 0;
}

int DosFs::set_attributes(std::string_view path, uint16_t attributes) {
  constexpr uint8_t kSettable = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
  const auto p = place(path);
  if (!p) return -pc::kDosPathNotFound;
  std::string folder;
  const DirEntry* e = entry_at(*p, &folder);
  if (!e) return host_folder(p->folder) ? -pc::kDosFileNotFound : -pc::kDosPathNotFound;
  if (attributes & ~kSettable) return -pc::kDosAccessDenied;  // a volume label or folder bit
  const std::string host = (fs::path(folder) / e->host_name).string();
  if (!inside(host)) return -pc::kDosFileNotFound;
  const bool directory = e->attribute & kAttrDirectory;
  // A file's read-only bit is its write permission on the host; a folder's only marks it, as on
  // DOS, where it stops nothing from being written inside.
  if (!directory) {
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return -pc::kDosAccessDenied;
    const mode_t mode = (attributes & kAttrReadOnly) ? st.st_mode & ~mode_t{0222} : st.st_mode | S_IWUSR;
    if ((mode & 07777) != (st.st_mode & 07777) && ::chmod(host.c_str(), mode & 07777) != 0)
      return -pc::kDosAccessDenied;
  }
  const uint8_t kept_bits = directory ? kSettable : static_cast<uint8_t>(kSettable & ~kAttrReadOnly);
  kept_[host] = static_cast<uint8_t>(0x80 | (attributes & kept_bits));
  invalidate();
  return 0;
}

// What a program set stands over what the host says, for as long as the machine runs; bit 7
// marks an entry as set.
uint8_t DosFs::kept_attributes(const std::string& host_path, uint8_t from_host) const {
  const auto it = kept_.find(host_path);
  if (it == kept_.end()) return from_host;
  const bool directory = from_host & kAttrDirectory;
  const uint8_t mine = directory ? (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive)
                                 : (kAttrHidden | kAttrSystem | kAttrArchive);
  return static_cast<uint8_t>((from_host & ~mine) | (it->second & mine));
}

}  // namespace vpc
