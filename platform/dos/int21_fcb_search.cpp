// INT 21h services that take names with wildcards through file control blocks: find first and
// next (11h, 12h) and rename (17h), in the current directory of the FCB's drive. An extended FCB
// (FFh first) brings the attributes to search for.
#include <cstring>

#include "platform/dos/int21.h"

namespace vpc::dos::files {

namespace {

constexpr uint8_t kSearchMark = 0xA5;

struct Fcb {
  uint32_t at = 0;  // the FCB itself, past an extended FCB's header
  bool extended = false;
  uint8_t attributes = 0;  // what an extended FCB searches for
};

Fcb fcb_at(Dos& d, Registers& r) {
  Fcb f;
  f.extended = peek(d, r.ds, r.dx()) == 0xFF;
  f.at = r.dx() + (f.extended ? 7u : 0u);
  if (f.extended) f.attributes = peek(d, r.ds, r.dx() + 6u);
  return f;
}

bool on_drive_c(Dos& d, uint16_t segment, uint32_t at) {
  const uint8_t drive = peek(d, segment, at);
  return drive == 0 || drive == 3;
}

// An entry's name as an FCB holds it: eight and three characters, blank-padded.
std::string fcb_form(const std::string& dos_name) {
  std::string out(11, ' ');
  if (dos_name == "." || dos_name == "..") return out.replace(0, dos_name.size(), dos_name);
  const auto dot = dos_name.find('.');
  const std::string base = dos_name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : dos_name.substr(dot + 1);
  out.replace(0, std::min<std::size_t>(8, base.size()), base.substr(0, 8));
  out.replace(8, std::min<std::size_t>(3, ext.size()), ext.substr(0, 3));
  return out;
}

std::string pattern_at(Dos& d, uint16_t segment, uint32_t at) {
  std::string p(11, ' ');
  for (uint32_t i = 0; i < 11; ++i) {
    const char c = static_cast<char>(peek(d, segment, at + i));
    p[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return p;
}

bool matches(const std::string& pattern, const std::string& form) {
  for (std::size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != form[i]) return false;
  return true;
}

bool wanted(const DirEntry& e, uint8_t attributes) {
  const uint8_t special = e.attribute & (kAttrHidden | kAttrSystem | kAttrDirectory);
  return (special & ~attributes) == 0;
}

// The next entry from `from` on that the search's FCB asks for: into the DTA as an FCB of the
// found file (an extended one after an extended search), and the place reached into the search
// FCB. AL 0, or FFh when there is none.
ServiceResult search_from(Dos& d, Registers& r, const Fcb& f, uint16_t folder, std::size_t from) {
  const auto* list = d.fs().searched_entries(folder);
  const std::string pattern = pattern_at(d, r.ds, f.at + 1);
  for (std::size_t i = from; list && i < list->size() && i < 0xFFFF; ++i) {
    const DirEntry& e = (*list)[i];
    const std::string form = fcb_form(e.dos_name);
    if (!wanted(e, f.attributes) || !matches(pattern, form)) continue;
    poke(d, r.ds, f.at + 0x18, static_cast<uint8_t>(folder));
    poke(d, r.ds, f.at + 0x19, static_cast<uint8_t>(folder >> 8));
    poke(d, r.ds, f.at + 0x1A, static_cast<uint8_t>(i));
    poke(d, r.ds, f.at + 0x1B, static_cast<uint8_t>(i >> 8));
    poke(d, r.ds, f.at + 0x1C, kSearchMark);
    uint8_t out[40] = {};
    std::size_t n = 0;
    if (f.extended) {
      out[0] = 0xFF;
      out[6] = f.attributes;
      n = 7;
    }
    out[n] = 3;  // C:
    std::memcpy(out + n + 1, form.data(), 11);
    out[n + 12] = e.attribute;
    put16(out + n + 23, e.time);
    put16(out + n + 25, e.date);
    put16(out + n + 29, static_cast<uint16_t>(e.size));
    put16(out + n + 31, static_cast<uint16_t>(e.size >> 16));
    const uint32_t dta = d.process() ? d.process()->guest_dta : 0;
    copy_to_guest(d, static_cast<uint16_t>(dta >> 16), dta & 0xFFFF, out, n + 33);
    r.set_al(0);
    return kDone;
  }
  r.set_al(0xFF);
  return kDone;
}

}  // namespace

ServiceResult fcb_find_first(Dos& d, Registers& r) {
  const Fcb f = fcb_at(d, r);
  const auto here = d.fs().place("");
  if (!on_drive_c(d, r.ds, f.at) || !here || !d.fs().folder_entries(here->folder)) {
    r.set_al(0xFF);
    return kDone;
  }
  return search_from(d, r, f, d.fs().search_number(here->folder), 0);
}

ServiceResult fcb_find_next(Dos& d, Registers& r) {
  const Fcb f = fcb_at(d, r);
  if (peek(d, r.ds, f.at + 0x1C) != kSearchMark) {
    r.set_al(0xFF);
    return kDone;
  }
  const uint16_t folder = peek16(d, r.ds, f.at + 0x18);
  return search_from(d, r, f, folder, peek16(d, r.ds, f.at + 0x1A) + 1u);
}

// 17h: every file of the current directory that the name at +1 matches takes the name at +11h,
// whose '?'s keep the old name's characters there. AL 0, or FFh when none matched or one could
// not be renamed (the ones before it keep their new names, as on DOS).
ServiceResult fcb_rename(Dos& d, Registers& r) {
  const Fcb f = fcb_at(d, r);
  const auto here = d.fs().place("");
  const auto* list = here ? d.fs().folder_entries(here->folder) : nullptr;
  if (!on_drive_c(d, r.ds, f.at) || !list) {
    r.set_al(0xFF);
    return kDone;
  }
  const std::string from = pattern_at(d, r.ds, f.at + 1);
  const std::string to = pattern_at(d, r.ds, f.at + 0x11);
  std::vector<std::pair<std::string, std::string>> renames;
  for (const DirEntry& e : *list) {
    if (e.dos_name[0] == '.' || (e.attribute & kAttrDirectory) || !wanted(e, f.attributes)) continue;
    const std::string form = fcb_form(e.dos_name);
    if (!matches(from, form)) continue;
    std::string next = to;
    for (std::size_t i = 0; i < 11; ++i)
      if (next[i] == '?') next[i] = form[i];
    std::string base = next.substr(0, 8), ext = next.substr(8);
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    // A name with a path in it is no name for an entry of this folder.
    if ((base + ext).find_first_of("\\/:") != std::string::npos) {
      r.set_al(0xFF);
      return kDone;
    }
    renames.emplace_back(e.dos_name, ext.empty() ? base : base + "." + ext);
  }
  bool ok = !renames.empty();
  for (const auto& [old_name, new_name] : renames) {
    if (!ok) break;
    ok = d.fs().rename(old_name, new_name) == 0;
  }
  r.set_al(ok ? 0 : 0xFF);
  return kDone;
}

}  // namespace vpc::dos::files
