// The terminal's description from the terminfo database, kept to this file because <term.h>
// defines macros with common names.
#include <cstdlib>

#include "frontends/terminal/colour.h"

#ifdef ARTPACK_HAVE_TERMINFO
#include <curses.h>
#include <term.h>
#endif

namespace terminal {

ColourDepth detect_colour_depth() {
  const char* name = std::getenv("TERM");
  int colours = -1, rgb = -1;
#ifdef ARTPACK_HAVE_TERMINFO
  if (name && *name) {
    int error = 0;
    TERMINAL* previous = cur_term;
    // Read the description without touching the terminal itself (the descriptor is -1).
    if (setupterm(name, -1, &error) == OK) {
      colours = tigetnum(const_cast<char*>("colors"));
      if (colours == -2)
        colours = -1;  // not a number capability here
      else if (colours < 0)
        colours = 0;  // described, with no colours
      rgb = tigetflag(const_cast<char*>("RGB"));
      if (rgb < 0) rgb = -1;
      TERMINAL* loaded = cur_term;
      set_curterm(previous);
      del_curterm(loaded);
    }
  }
#endif
  return choose_colour_depth(name, std::getenv("COLORTERM"), colours, rgb);
}

}  // namespace terminal
