// The window module's entry: the host opens it only when a window is wanted.
#include <cstdio>

#include "frontends/frontend_module.h"
#include "frontends/window/window.h"

namespace {

std::unique_ptr<vpc::Frontend> open_window(const host::Options& o) {
  window::WindowOptions w;
  w.fullscreen = o.fullscreen;
  w.integer_scale = o.integer_scale;
  w.hold = o.hold;
  w.audio = o.audio == "auto";  // none, or the sound goes to a file
  std::string error;
  auto frontend = window::WindowFrontend::open(w, error);
  if (!frontend) std::fprintf(stderr, "--video=window: %s\n", error.c_str());
  return frontend;
}

constexpr host::FrontendModule kWindow{&window::display_available, &open_window};

}  // namespace

extern "C" __attribute__((visibility("default"))) const host::FrontendModule* artpack_window_module() {
  return &kWindow;
}
