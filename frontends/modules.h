// Parts of the host that only one front end or one output needs (the window's SDL, the film's
// FFmpeg) are modules opened at run time, so a headless or terminal run never loads their
// libraries and starts in about a millisecond.
#pragma once

#include <string>

namespace host {

// The entry point `symbol` of module `name` (artpack-NAME.so beside the program, or in
// ../lib/artpack from it), or nullptr with the reason in `error`. A module stays loaded for the
// life of the process.
void* module_entry(const std::string& name, const char* symbol, std::string& error);

}  // namespace host
