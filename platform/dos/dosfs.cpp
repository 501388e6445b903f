/*
 * Shows a host folder as a DOS drive C: by giving each listed host file an 8.3 name in code page
 * 437. Paths pass through place, which only parses text, then host_folder, which walks down the
 * folders by their DOS names, and entry_at, which picks the file. These read directory listings
 * cached per host folder, which refresh rebuilds when the folder's modification time changes.
 * Entry pointers and references handed out point into that cache, so they hold only until the
 * listing is rebuilt. Searches keep their state in the caller's record and resolve their folder
 * again at each step.
 */
#include "platform/dos/dosfs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

#include "platform/codepage_text.h"

namespace fs = std::filesystem;

namespace vpc {

namespace {

constexpr std::string_view kForbidden = "\"*+,/:;<=>?[\\]| .";

// Wildcards, separators, the dot and the blank are refused along with control characters; bytes
// from 0x80 up pass, as code page letters.
bool valid_name_char(unsigned char c) {
  return c > 0x20 && kForbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

// DOS's upper case of code page 437 (the country table of the US): accented small letters lose
// their accent unless the capital is in the code page (\x81 u-umlaut -> \x9A, \x82 e-acute -> E).
constexpr uint8_t kUpperFrom80[48] = {
    0x80, 0x9A, 'E',  'A', 0x8E, 'A',  0x8F, 0x80, 'E',  'E',  'E',  'I',  'I',  'I',  0x8E, 0x8F,
    0x90, 0x92, 0x92, 'O', 0x99, 'O',  'U',  'U',  'Y',  0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    'A',  'I',  'O',  'U', 0xA5, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
};

// Bytes from 0xB0 up have no entry in the table and stay as they are.
std::string dos_upper(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z')
      ch = static_cast<char>(c - 'a' + 'A');
    else if (c >= 0x80 && c < 0xB0)
      ch = static_cast<char>(kUpperFrom80[c - 0x80]);
  }
  return out;
}

// The 11-character form DOS compares names in: base padded to 8, extension to 3; '*' fills
// the rest of its part with '?'.
std::string fcb_form(std::string_view name) {
  std::string out(11, ' ');
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  auto fill = [&out](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        for (std::size_t k = i; k < width; ++k) out[at + k] = '?';
        return;
      }
      out[at + i] = part[i];
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return out;
}

bool fcb_match(const std::string& pattern, const std::string& name) {
  for (std::size_t i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

void dos_time(int64_t mtime, uint16_t& time, uint16_t& date) {
  std::time_t t = static_cast<std::time_t>(mtime);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The year has seven bits counted from 1980, hence the limit at 2107. Seconds are stored in
  // units of two, so 31 becomes 15.
  const int year = std::clamp(tm.tm_year + 1900, 1980, 2107);
  date = static_cast<uint16_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  time = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

// A host name's part in code page 437, character by character, for its alias: what the code page
// has stays (and is upper-cased as DOS does it: u-umlaut becomes U-umlaut), what it lacks, or a
// byte that is not UTF-8, becomes '_'.
std::string alias_chars(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how long the character is, so one that the code page lacks costs a
    // single '_' and not one for each of its bytes. A stray byte counts as a character of its own.
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    const auto one = utf8_to_cp437(utf8.substr(i, length));
    out += one && one->size() == 1 ? (*one)[0] : '_';
    i += length;
  }
  return out;
}

// Nanoseconds let two changes within one second differ; -1 stands for a folder that cannot be
// read.
int64_t dir_mtime(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace

DosFs::DosFs(std::string host_dir) : dir_(std::move(host_dir)) {}

// Both paths are resolved through their links first, then compared part by part, so that a sibling
// such as /a/bc does not count as inside /a/b. A path that does not resolve is outside.
bool DosFs::inside(const std::string& host_path) const {
  std::error_code ec;
  const fs::path root = fs::canonical(dir_, ec);
  if (ec) return false;
  const fs::path target = fs::canonical(host_path, ec);
  if (ec) return false;
  auto t = target.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++t)
    if (t == target.end() || *r != *t) return false;
  return true;
}

// The extension does not matter: NUL.TXT is the device as much as NUL. The name must already be in
// upper case.
bool DosFs::is_device_name(std::string_view upper) {
  const std::string_view base = upper.substr(0, upper.find('.'));
  static const std::set<std::string_view> kDevices = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  if (kDevices.count(base)) return true;
  if (base.size() == 4 && (base.substr(0, 3) == "COM" || base.substr(0, 3) == "LPT") && base[3] >= '1' &&
      base[3] <= '9')
    return true;
  return false;
}

// Gives the upper-case name, or nothing if it does not fit 8.3. A second dot falls into the
// extension and is refused there, so "a.tar.gz" fails, as do "." and any pattern with wildcards.
std::optional<std::string> DosFs::valid_name(std::string_view name) {
  const std::string upper = dos_upper(name);
  const auto dot = upper.find('.');
  const std::string_view base = std::string_view(upper).substr(0, dot);
  const std::string_view ext =
      dot == std::string::npos ? std::string_view{} : std::string_view(upper).substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
  for (unsigned char c : base)
    if (!valid_name_char(c)) return std::nullopt;
  for (unsigned char c : ext)
    if (!valid_name_char(c)) return std::nullopt;
  if (is_device_name(upper)) return std::nullopt;
  return upper;
}

DosFs::Listing& DosFs::listing(const std::string& host_dir, bool root) {
  Listing& l = listings_[host_dir];
  refresh(host_dir, l, root);
  return l;
}

void DosFs::refresh(const std::string& host_dir, Listing& l, bool root) {
  // The time is taken before the folder is read and stored at the end, so a change made during the
  // reading shows as a different time at the next call. Clearing listed forces a rebuild whatever
  // the time says.
  const int64_t mtime = dir_mtime(host_dir);
  if (l.listed && mtime == l.mtime) return;
  auto& entries_ = l.entries;
  entries_.clear();
  std::error_code ec;
  for (fs::directory_iterator it(host_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string host = it->path().filename().string();
    struct stat st {};
    // stat follows links, so a link gets the type, size and time of its target, and one that leads
    // nowhere is left out.
    if (::stat(it->path().c_str(), &st) != 0) continue;
    // A link is the folder's only where it ends inside it: what lies outside is not there.
    if (it->is_symlink(ec) && !inside(it->path().string())) continue;
    // The loop condition tests ec too; an error left over from is_symlink would end the listing at
    // this entry.
    ec.clear();
    DirEntry e;
    e.host_name = host;
    if (S_ISDIR(st.st_mode))
      e.attribute = kAttrDirectory;
    else if (S_ISREG(st.st_mode))
      e.attribute = kAttrArchive;
    else
      continue;
    if (host[0] == '.') e.attribute |= kAttrHidden;
    // Read-only means that no one on the host, neither owner, group nor others, has write
    // permission.
    if ((st.st_mode & 0222) == 0) e.attribute |= kAttrReadOnly;
    e.attribute = kept_attributes((fs::path(host_dir) / host).string(), e.attribute);
    // The DOS size field has 32 bits, so a larger file shows the highest value instead of a
    // wrapped one.
    e.size = S_ISDIR(st.st_mode)         ? 0
             : st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu
                                         : static_cast<uint32_t>(st.st_size);
    dos_time(st.st_mtim.tv_sec, e.time, e.date);
    entries_.push_back(e);
  }
  // Names are given out in sorted order of the host names, so that an alias depends only on which
  // names the folder holds, never on the order the host lists them in.
  std::vector<std::size_t> order(entries_.size());
  // Only the indices are sorted; entries_ keeps the order in which the host listed the files.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&entries_](std::size_t a, std::size_t b) {
    return entries_[a].host_name < entries_[b].host_name;
  });
  std::set<std::string> taken;
  std::vector<std::size_t> need_alias;
  // Names that are valid as they stand are given out first, so no alias can take one of them. Of
  // "README.TXT" and "readme.txt" the first sorts lower and keeps its name; the other becomes
  // README~1.TXT.
  for (std::size_t i : order) {
    DirEntry& e = entries_[i];
    // Leading dots are dropped, so ".profile" becomes PROFILE; the hidden attribute is what still
    // sets it apart.
    std::string_view h = e.host_name;
    while (!h.empty() && h[0] == '.') h.remove_prefix(1);
    const auto cp = utf8_to_cp437(h);
    const auto valid = cp ? valid_name(*cp) : std::nullopt;
    if (valid && !taken.count(*valid)) {
      e.dos_name = *valid;
      taken.insert(*valid);
    } else {
      need_alias.push_back(i);
    }
  }
  for (std::size_t i : need_alias) {
    DirEntry& e = entries_[i];
    std::string_view h = e.host_name;
    while (!h.empty() && h[0] == '.') h.remove_prefix(1);
    // Here the last dot parts the extension, unlike in valid_name: "a.tar.gz" gives the base ATAR
    // and the extension GZ.
    const auto last_dot = h.rfind('.');
    const std::string_view stem = h.substr(0, last_dot);
    const std::string_view extension =
        last_dot == std::string_view::npos ? std::string_view{} : h.substr(last_dot + 1);
    auto clean = [](std::string_view part, std::size_t width) {
      std::string out;
      for (unsigned char c : dos_upper(alias_chars(part))) {
        if (out.size() >= width) break;
        // Blanks and dots vanish without using up width, while other forbidden characters become
        // '_'.
        if (c == ' ' || c == '.') continue;
        out += valid_name_char(c) ? static_cast<char>(c) : '_';
      }
      return out;
    };
    std::string base = clean(stem, 8);
    const std::string ext = clean(extension, 3);
    if (base.empty()) base = "_";
    // The base gives way as the number grows: "My Long Document.text" becomes MYLONG~1.TEX, and
    // with nine such names taken MYLON~10.TEX. Even six digits leave one character of the base.
    for (int n = 1; n < 1000000; ++n) {
      const std::string tail = "~" + std::to_string(n);
      std::string candidate = base.substr(0, 8 - tail.size()) + tail + (ext.empty() ? "" : "." + ext);
      if (!taken.count(candidate) && !is_device_name(candidate)) {
        e.dos_name = candidate;
        taken.insert(candidate);
        break;
      }
    }
  }
  // A folder inside begins with its own entry and its parent's, as DOS writes them.
  if (!root) {
    // These two are added after the names are given out, since valid_name would refuse them. The
    // parent's entry simply carries this folder's time.
    DirEntry self, parent;
    self.host_name = self.dos_name = ".";
    parent.host_name = parent.dos_name = "..";
    self.attribute = parent.attribute = kAttrDirectory;
    struct stat st {};
    if (::stat(host_dir.c_str(), &st) == 0) dos_time(st.st_mtim.tv_sec, self.time, self.date);
    parent.time = self.time;
    parent.date = self.date;
    entries_.insert(entries_.begin(), {self, parent});
  }
  l.listed = true;
  l.mtime = mtime;
}

const std::vector<DirEntry>& DosFs::entries() { return listing(dir_, true).entries; }

// Splits a path into its folders from the root and a last part, without looking at the disk. In
// the current folder M, "..\A\*.TXT" gives the folder A and the name "*.TXT". The last part is not
// checked: it may hold wildcards, be "." or "..", or be empty after a closing backslash.
std::optional<DosFs::Place> DosFs::place(std::string_view path, int* error) const {
  auto fail = [error]() -> std::optional<Place> {
    if (error) *error = -pc::kDosPathNotFound;
    return std::nullopt;
  };
  std::string text = dos_upper(path);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::string_view rest = text;
  if (rest.size() >= 2 && rest[1] == ':') {
    // Only drive C exists. "C:X" without a backslash still starts from the current folder.
    if (rest[0] != 'C') return fail();
    rest.remove_prefix(2);
  }
  Place p;
  const bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  if (absolute) {
    rest.remove_prefix(1);
  } else {
    std::string_view cwd = cwd_;
    while (!cwd.empty()) {
      const auto cut = cwd.find('\\');
      p.folder.emplace_back(cwd.substr(0, cut));
      cwd = cut == std::string_view::npos ? std::string_view{} : cwd.substr(cut + 1);
    }
  }
  for (;;) {
    const auto cut = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, cut);
    if (cut == std::string_view::npos) {
      p.name = std::string(part);
      return p;
    }
    rest.remove_prefix(cut + 1);
    if (part == "..") {
      if (!p.folder.empty()) p.folder.pop_back();  // above the root is the root
    } else if (part != ".") {
      // An empty part fails here as well, so a doubled backslash inside a path is a path not
      // found.
      const auto valid = valid_name(part);
      if (!valid) return fail();
      p.folder.push_back(*valid);
    }
  }
}

std::optional<std::string> DosFs::host_folder(const std::vector<std::string>& folder) {
  std::string host = dir_;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    const DirEntry* found = nullptr;
    // Only the first step lists the root, which has no "." and ".." entries; below it they are
    // passed over, so the walk can only go down.
    for (const DirEntry& e : listing(host, i == 0).entries)
      if (e.dos_name == folder[i] && (e.attribute & kAttrDirectory) && e.dos_name[0] != '.') found = &e;
    if (!found) return std::nullopt;
    // The walk goes on with the host's own name, as the DOS name may be an alias the host does not
    // know.
    host = (fs::path(host) / found->host_name).string();
  }
  return host;
}

const std::vector<DirEntry>* DosFs::folder_entries(const std::vector<std::string>& folder) {
  const auto host = host_folder(folder);
  return host ? &listing(*host, folder.empty()).entries : nullptr;
}

// A search record has two bytes for its folder, so it holds an index into searched_ in place of a
// path. A folder searched again gets the number it had.
uint16_t DosFs::search_number(const std::vector<std::string>& folder) {
  for (std::size_t i = 0; i < searched_.size(); ++i)
    if (searched_[i] == folder) return static_cast<uint16_t>(i);
  if (searched_.size() >= 0xFFFF) return 0;
  searched_.push_back(folder);
  return static_cast<uint16_t>(searched_.size() - 1);
}

const std::vector<DirEntry>* DosFs::searched_entries(uint16_t number) {
  if (number >= searched_.size()) return nullptr;  // a record a program made up
  return folder_entries(searched_[number]);
}

const DirEntry* DosFs::entry_at(const Place& p, std::string* folder_host) {
  if (p.name.empty() || p.name == "." || p.name == "..") return nullptr;
  const auto host = host_folder(p.folder);
  if (!host) return nullptr;
  // Set as soon as the folder is found, so a caller has it even when the file itself is missing.
  if (folder_host) *folder_host = *host;
  for (const DirEntry& e : listing(*host, p.folder.empty()).entries) {
    if (e.dos_name == p.name) return &e;
  }
  return nullptr;
}

const DirEntry* DosFs::find(std::string_view path) {
  const auto p = place(path);
  return p ? entry_at(*p) : nullptr;
}

// For a long name typed as the host spells it: "readme.text" gives README~1.TEX. Only the last
// part may be long, since place refuses folder names that are not 8.3. An empty string means there
// is nothing to suggest.
std::string DosFs::alias_of_host_name(std::string_view typed) {
  const auto p = place(typed);
  if (!p) return {};
  const auto* list = folder_entries(p->folder);
  if (!list) return {};
  for (const DirEntry& e : *list) {
    const auto host = utf8_to_cp437(e.host_name);
    // A file found under the name typed was not missing for want of its alias.
    if (host && dos_upper(*host) == p->name && e.dos_name != p->name && e.dos_name[0] != '.')
      return e.dos_name;
  }
  return {};
}

// Gives a path only for an entry that exists; a name yet to be created has none.
std::optional<std::string> DosFs::host_path(std::string_view path) {
  const auto p = place(path);
  std::string folder;
  const DirEntry* e = p ? entry_at(*p, &folder) : nullptr;
  if (!e) return std::nullopt;
  return (fs::path(folder) / e->host_name).string();
}

// The search state lives in the record, as DOS keeps it in the data transfer area:
// byte 0 a mark, 1-11 the pattern, 12 the attributes, 13-14 the entry reached, 15-16 the folder.
int DosFs::find_first(pc::FindRecord* record, std::string_view pattern, uint16_t attributes) {
  int error = 0;
  const auto p = place(pattern, &error);
  // place stores the error negated, and the sign is turned back here because this call returns
  // positive DOS errors.
  if (!p) return -error;
  if (!folder_entries(p->folder)) return pc::kDosPathNotFound;
  if (p->name.empty()) return pc::kDosFileNotFound;
  // fcb_form would split "." and ".." at the dot and leave only blanks, so they are padded whole;
  // fill_record does the same with the entries.
  const std::string fcb =
      p->name == "." || p->name == ".." ? (p->name + "          ").substr(0, 11) : fcb_form(p->name);
  const uint16_t folder = search_number(p->folder);
  std::memset(record->reserved, 0, sizeof record->reserved);
  record->reserved[0] = 0x03;
  std::memcpy(record->reserved + 1, fcb.data(), 11);
  record->reserved[12] = static_cast<uint8_t>(attributes);
  record->reserved[15] = static_cast<uint8_t>(folder & 0xFF);
  record->reserved[16] = static_cast<uint8_t>(folder >> 8);
  return fill_record(record, 0) ? 0 : pc::kDosFileNotFound;
}

bool DosFs::find_next(pc::FindRecord* record) {
  if (record->reserved[0] != 0x03) return false;
  // The entry reached is stored low byte first: 0x05 and 0x01 mean entry 261, and the search goes
  // on at 262.
  const std::size_t at = static_cast<std::size_t>(record->reserved[13] | record->reserved[14] << 8);
  return fill_record(record, at + 1);
}

bool DosFs::fill_record(pc::FindRecord* record, std::size_t from) {
  const std::string pattern(reinterpret_cast<const char*>(record->reserved + 1), 11);
  const uint8_t wanted = record->reserved[12];
  const auto* list =
      searched_entries(static_cast<uint16_t>(record->reserved[15] | record->reserved[16] << 8));
  // The limit keeps the index within the two bytes that store it. A folder that has disappeared
  // since the search began gives no list, which ends the search like running out of entries.
  for (std::size_t i = from; list && i < list->size() && i < 0xFFFF; ++i) {
    const DirEntry& e = (*list)[i];
    // Ordinary files always match; hidden, system files and directories only when asked for.
    const uint8_t special = e.attribute & (kAttrHidden | kAttrSystem | kAttrDirectory);
    // Every special bit of the entry must have been asked for: a hidden folder stays out when only
    // directories are wanted. Read-only and archive play no part.
    if ((special & ~wanted) != 0) continue;
    const std::string form =
        e.dos_name[0] == '.' ? (e.dos_name + "          ").substr(0, 11) : fcb_form(e.dos_name);
    if (!fcb_match(pattern, form)) continue;
    record->reserved[13] = static_cast<uint8_t>(i & 0xFF);
    record->reserved[14] = static_cast<uint8_t>(i >> 8);
    record->attribute = e.attribute;
    record->time = e.time;
    record->date = e.date;
    record->size = e.size;
    std::memset(record->name, 0, sizeof record->name);
    std::memcpy(record->name, e.dos_name.data(), std::min<std::size_t>(12, e.dos_name.size()));
    return true;
  }
  // Without its mark the record is dead, so another find_next fails at once instead of searching
  // again.
  record->reserved[0] = 0;
  return false;
}

}  // namespace vpc
