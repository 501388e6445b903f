// Not written yet: says so and ends.
#include <string_view>

#include "platform/pc.h"

int packmenu_main(std::string_view) {
  pc::stdout_write("packmenu: not built yet\n");
  return 1;
}
