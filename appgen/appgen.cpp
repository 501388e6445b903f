// Not written yet: says so and ends.
#include <string_view>

#include "platform/pc.h"

int appgen_main(std::string_view) {
  pc::stdout_write("appgen: not built yet\n");
  return 1;
}
