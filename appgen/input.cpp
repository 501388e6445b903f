// The two ways answers are taken from standard input: the line read keeps the line end when it
// fits, the field read never takes it. Whatever a read does not take is the start of the next.
#include "appgen/appgen.h"

namespace appgen {

namespace {

int next_char() {
  AppgenState& s = state();
  if (s.pushed_back >= 0) {
    const int c = s.pushed_back;
    s.pushed_back = -1;
    return c;
  }
  return pc::stdin_getc();
}

}  // namespace

void line_read(char* field, int limit) {
  int i = 0;
  while (i < limit - 1) {
    const int c = next_char();
    if (c < 0) break;
    field[i++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  field[i] = '\0';
}

void field_read(char* field, int limit) {
  int i = 0;
  while (i < limit - 1) {
    const int c = next_char();
    if (c < 0) break;
    if (c == '\n') {
      state().pushed_back = c;
      break;
    }
    field[i++] = static_cast<char>(c);
  }
  field[i] = '\0';
}

}  // namespace appgen
