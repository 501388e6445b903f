// Offers the window to --video.
#include <cstdio>

#include "frontends/host.h"
#include "frontends/window/window.h"

namespace host {

void register_window_frontend() {
  register_frontend(
      {"window", &window::display_available, [](const Options& o) -> std::unique_ptr<vpc::Frontend> {
         window::WindowOptions w;
         w.fullscreen = o.fullscreen;
         w.integer_scale = o.integer_scale;
         w.audio = o.audio == "auto";  // none, or the sound goes to a file
         std::string error;
         auto frontend = window::WindowFrontend::open(w, error);
         if (!frontend) std::fprintf(stderr, "--video=window: %s\n", error.c_str());
         return frontend;
       }});
}

}  // namespace host
