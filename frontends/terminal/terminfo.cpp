// The terminal's description from the terminfo database, kept to this file because <term.h>
// defines macros with common names.
#include <cstdlib>

#include "frontends/terminal/colour.h"

#ifdef ARTPACK_HAVE_TERMINFO
#include "platform/shared_library.h"

#include <curses.h>
#include <term.h>
#endif

namespace terminal {

#ifdef ARTPACK_HAVE_TERMINFO
namespace {

// The terminfo library is opened here, when a terminal is about to be drawn on, so that no other
// run loads it.
struct Terminfo {
  decltype(&::setupterm) setup;
  decltype(&::tigetnum) number;
  decltype(&::tigetflag) flag;
  decltype(&::set_curterm) set_current;
  decltype(&::del_curterm) remove;
  TERMINAL** current;
};

const Terminfo* terminfo() {
  static const Terminfo* loaded = []() -> const Terminfo* {
    void* const library = vpc::open_library({"libtinfo.so.6", "libtinfo.so"});
    if (!library) return nullptr;
    static Terminfo t;
    t.setup = vpc::library_entry<decltype(t.setup)>(library, "setupterm");
    t.number = vpc::library_entry<decltype(t.number)>(library, "tigetnum");
    t.flag = vpc::library_entry<decltype(t.flag)>(library, "tigetflag");
    t.set_current = vpc::library_entry<decltype(t.set_current)>(library, "set_curterm");
    t.remove = vpc::library_entry<decltype(t.remove)>(library, "del_curterm");
    t.current = vpc::library_entry<TERMINAL**>(library, "cur_term");
    return t.setup && t.number && t.flag && t.set_current && t.remove && t.current ? &t : nullptr;
  }();
  return loaded;
}

}  // namespace
#endif

ColourDepth detect_colour_depth() {
  const char* name = std::getenv("TERM");
  int colours = -1, rgb = -1;
#ifdef ARTPACK_HAVE_TERMINFO
  const Terminfo* t = name && *name ? terminfo() : nullptr;
  if (t) {
    int error = 0;
    TERMINAL* previous = *t->current;
    // Read the description without touching the terminal itself (the descriptor is -1).
    if (t->setup(name, -1, &error) == OK) {
      colours = t->number(const_cast<char*>("colors"));
      if (colours == -2)
        colours = -1;  // not a number capability here
      else if (colours < 0)
        colours = 0;  // described, with no colours
      rgb = t->flag(const_cast<char*>("RGB"));
      if (rgb < 0) rgb = -1;
      TERMINAL* loaded = *t->current;
      t->set_current(previous);
      t->remove(loaded);
    }
  }
#endif
  return choose_colour_depth(name, std::getenv("COLORTERM"), colours, rgb);
}

}  // namespace terminal
