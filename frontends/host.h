// The host side of every program: the run options, the machine built from them, the front end,
// and what is written when the run ends (dump, screenshot, trace, audio).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/render/render.h"

namespace host {

struct Options {
  std::string video = "auto";   // auto, window, terminal, none
  std::string audio = "auto";   // auto, none, FILE.wav
  std::string speed;            // real, max; empty: the default for the video mode
  std::string keys;
  std::string stop;
  std::string dump;
  std::string screenshot;
  std::string trace;
  std::string dir;
  bool no_comspec = false;
  bool fullscreen = false;
  bool integer_scale = false;
  std::vector<std::string> command;  // the command line of the command interpreter
};

// The front ends that exist in this build register themselves here.
struct FrontendFactory {
  std::string name;                                        // "window", "terminal"
  std::function<bool()> available;                         // usable here and now
  std::function<std::unique_ptr<vpc::Frontend>(const Options&)> create;
};
void register_frontend(FrontendFactory factory);
void register_builtin_frontends();

// The programs every binary can run (and EXEC): LOADER.EXE, PACKMENU.EXE, APPGEN.EXE, COMMAND.COM.
std::vector<vpc::ProgramEntry> program_table();

// Runs `program` with the options of argv; returns the host exit status.
int host_main(int argc, char** argv, const char* program);

// Writers for the end of a run.
bool write_png(const std::string& path, const vpc::Image& image, std::string& error);
std::string dump_json(const vpc::Machine& machine, const vpc::RunResult& result, const std::string& program);

}  // namespace host
