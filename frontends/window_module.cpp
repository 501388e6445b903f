// The window front end as the programs see it: SDL and its libraries live in the artpack-window
// module, opened only when a window is asked for.
#include <cstdio>
#include <cstdlib>

#include "frontends/frontend_module.h"
#include "frontends/host.h"
#include "frontends/modules.h"

namespace host {

namespace {

bool desktop_session() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

const FrontendModule* window_module(std::string& error) {
  using Entry = const FrontendModule* (*)();
  auto* entry = reinterpret_cast<Entry>(module_entry("window", "artpack_window_module", error));
  return entry ? entry() : nullptr;
}

}  // namespace

void register_window_frontend() {
  register_frontend({"window",
                     [] {
                       // Without a desktop session SDL and its libraries are never loaded. A
                       // module that will not load is reported by create, not taken for a
                       // missing display.
                       if (!desktop_session()) return false;
                       std::string error;
                       const FrontendModule* m = window_module(error);
                       return !m || m->available();
                     },
                     [](const Options& o) -> std::unique_ptr<vpc::Frontend> {
                       std::string error;
                       const FrontendModule* m = window_module(error);
                       if (!m) {
                         std::fprintf(stderr, "--video=window: %s\n", error.c_str());
                         return nullptr;
                       }
                       return m->open(o);
                     }});
}

}  // namespace host
