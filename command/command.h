// The command interpreter that COMSPEC names: runs one command line after "/c", or reads
// command lines at its prompt.
#pragma once

#include <string_view>

namespace command {

// Runs one command line; returns the exit status it leaves (the program's, or 0/1 for type).
int run_command_line(std::string_view line);

// TYPE: copies a file to standard output up to the first Ctrl-Z.
int type_file(std::string_view name);

}  // namespace command

int command_main(std::string_view command_tail);
