// The front ends this build has, offered to --video.
#include "frontends/host.h"

namespace host {

#ifdef ARTPACK_HAVE_WINDOW
void register_window_frontend();
#endif
#ifdef ARTPACK_HAVE_TERMINAL
void register_terminal_frontend();
#endif

void register_builtin_frontends() {
#ifdef ARTPACK_HAVE_WINDOW
  register_window_frontend();
#endif
#ifdef ARTPACK_HAVE_TERMINAL
  register_terminal_frontend();
#endif
}

}  // namespace host
