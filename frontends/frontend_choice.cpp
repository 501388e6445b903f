// The front ends this build has, and the one --video asks for.
#include <cstdio>

#include "frontends/host.h"

namespace host {

namespace {

// A local static is built on first use, so registering works even during another file's static
// initialization.
std::vector<FrontendFactory>& factories() {
  static std::vector<FrontendFactory> list;
  return list;
}

// The first entry with the name wins. The pointer goes into the vector, so a later
// register_frontend may leave it dangling.
const FrontendFactory* find_frontend(const std::string& name) {
  for (const auto& f : factories())
    if (f.name == name) return &f;
  return nullptr;
}

bool usable(const char* name) {
  const FrontendFactory* f = find_frontend(name);
  return f && f->available();
}

}  // namespace

void register_frontend(FrontendFactory factory) { factories().push_back(std::move(factory)); }

std::optional<FrontendChoice> choose_frontend(const Options& o, const char* self) {
  FrontendChoice choice;
  choice.video = o.video;
  // Only auto falls back, window before terminal; a front end asked for by name either works or
  // fails. Ending at "none" is success with a null frontend, while nullopt means failure.
  if (choice.video == "auto")
    choice.video = usable("window") ? "window" : usable("terminal") ? "terminal" : "none";
  if (choice.video == "none") return choice;
  const std::string& video = choice.video;
  const FrontendFactory* f = find_frontend(video);
  if (!f) {
    std::fprintf(stderr, "%s: --video=%s: this build has no %s front end\n", self, video.c_str(),
                 video.c_str());
    return std::nullopt;
  }
  if (!f->available()) {
    std::fprintf(stderr, "%s: --video=%s: not available here (%s)\n", self, video.c_str(),
                 video == "window" ? "no display" : "standard output is not a terminal");
    return std::nullopt;
  }
  choice.frontend = f->create(o);
  // A factory can still come back empty after available() said yes; nothing is printed here then.
  if (!choice.frontend) return std::nullopt;
  return choice;
}

}  // namespace host
