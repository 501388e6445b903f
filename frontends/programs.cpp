/*
 * Expands the program list twice, first into declarations of the entry points, then into the table
 * of names, entry addresses and memory sizes.
 */
#include <string_view>

#include "frontends/host.h"

#define ARTPACK_PROGRAM(name, dos_name, entry, paragraphs) int entry(std::string_view command_tail);
#include "frontends/program_list.h"
#undef ARTPACK_PROGRAM

namespace host {

std::vector<vpc::ProgramEntry> program_table() {
  return {
#define ARTPACK_PROGRAM(name, dos_name, entry, paragraphs) {dos_name, &entry, paragraphs},
#include "frontends/program_list.h"
#undef ARTPACK_PROGRAM
  };
}

}  // namespace host
