/*
 * Finds a named shared library on disk, opens it once and looks up entry points in it. The handles
 * sit in a map that lives as long as the process, so a later request for the same name goes
 * straight to the symbol lookup. A failed search leaves no entry behind, and the next request
 * searches again.
 */
#include "frontends/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

namespace host {

namespace {

std::filesystem::path program_folder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

void* module_entry(const std::string& name, const char* symbol, std::string& error) {
  static std::map<std::string, void*> opened;
  // A reference into the map: assigning `handle` below is what records the module, and a name not
  // seen before starts as null.
  void*& handle = opened[name];
  if (!handle) {
    const std::string file = "artpack-" + name + ".so";
    const std::filesystem::path folder = program_folder();
    std::string reasons;
    for (const auto& candidate : std::vector<std::filesystem::path>{folder / file, folder / ".." / "lib" / "artpack" / file}) {
      std::error_code ec;
      if (!std::filesystem::exists(candidate, ec)) continue;
      // RTLD_NOW: a module that does not fit this program fails here, with the missing name,
      // not in the middle of a run.
      handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle) break;
      // A later candidate that also fails to load overwrites this, so the last loader message is
      // the one reported.
      reasons = dlerror();
    }
    if (!handle) {
      error = reasons.empty() ? "the module " + file + " is not installed beside the program" : reasons;
      // This ends the life of the element `handle` refers to, so nothing may touch `handle`
      // afterwards.
      opened.erase(name);
      return nullptr;
    }
  }
  void* entry = dlsym(handle, symbol);
  if (!entry) error = std::string("the module artpack-") + name + ".so has no " + symbol;
  return entry;
}

}  // namespace host
