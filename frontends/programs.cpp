#include <string_view>

#include "frontends/host.h"

int loader_main(std::string_view command_tail);
int packmenu_main(std::string_view command_tail);
int appgen_main(std::string_view command_tail);
int command_main(std::string_view command_tail);

namespace host {

std::vector<vpc::ProgramEntry> program_table() {
  return {
      {"LOADER.EXE", &loader_main, 0x1800},
      {"PACKMENU.EXE", &packmenu_main, 0x0800},
      {"APPGEN.EXE", &appgen_main, 0x1000},
      {"COMMAND.COM", &command_main, 0x0400},
  };
}

}  // namespace host
