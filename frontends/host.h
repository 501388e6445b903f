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
  std::string video = "auto";  // auto, window, terminal, none
  std::string audio = "auto";  // auto, none, FILE.wav
  std::string speed;           // real, max; empty: the default for the video mode
  std::string keys;
  std::string stop;
  std::string dump;
  std::string screenshot;
  std::string scrollback;  // every row the console wrote, as one tall PNG
  std::string record;      // a film of the run: FILE.mkv or FILE.mp4
  std::string trace;
  std::string dir;
  std::string disk;  // the free space of the disk the folder stands for: 256M, 1G
  uint32_t cycles = 25'000;  // guest instructions per millisecond of virtual time
  uint32_t baud = 0;         // console output paced as over a modem of this speed; 0: at once
  std::string memory = "16M";  // the machine's memory, the first megabyte included
  std::string sound = "sb16,gus";  // the sound cards in the machine
  std::string cpu;  // the processor core of DOS programs: unicorn, x86emu; empty: the fastest here
  bool no_comspec = false;
  bool fullscreen = false;
  bool integer_scale = false;
  // The last screen stays up after the run ends by itself, until a key or the window's close;
  // on by default for the interpreter's one-shot command where a person watches.
  bool hold = false;
  std::vector<std::string> command;  // the command line of the command interpreter
};

// The front ends that exist in this build register themselves here.
struct FrontendFactory {
  std::string name;                 // "window", "terminal"
  std::function<bool()> available;  // usable here and now
  std::function<std::unique_ptr<vpc::Frontend>(const Options&)> create;
};
void register_frontend(FrontendFactory factory);
void register_builtin_frontends();

// The programs every binary can run (and EXEC): LOADER.EXE, PACKMENU.EXE, APPGEN.EXE, COMMAND.COM.
std::vector<vpc::ProgramEntry> program_table();

// Runs `program` with the options of argv; returns the host exit status.
int host_main(int argc, char** argv, const char* program);

// The steps of host_main. Each one that can fail prints why, naming the option, after `self`
// (argv[0]), and leaves the host exit status to return.

// The run options of argv. nullopt when the run must not start (--help, --version, a mistake):
// `status` is then the exit status.
std::optional<Options> parse_options(int argc, char** argv, const char* program, int& status);

// The machine's configuration from the options: the program table, the folder, the key script,
// the stop time. Front end, speed, sound and trace are set by the later steps.
std::optional<vpc::MachineConfig> machine_config(const Options& options, const char* self);

// --video with auto resolved (a window where there is a display, the terminal on a tty, else
// none) and the front end made for it; `frontend` is null for none.
struct FrontendChoice {
  std::string video;
  std::unique_ptr<vpc::Frontend> frontend;
};
std::optional<FrontendChoice> choose_frontend(const Options& options, const char* self);

// --speed, or its default for the front end: max without video, real with it.
vpc::Speed run_speed(const Options& options, const std::string& video);

// What the run writes: the trace as it goes, then the dump, the screenshot and the sound.
// Lives as long as the machine it is attached to.
class RunOutputs {
 public:
  RunOutputs(const Options& options, const char* self);
  ~RunOutputs();
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;

  // Opens the WAV file (when the sound goes to one, else to the front end's device) and the trace
  // file.
  bool attach(vpc::MachineConfig& config, vpc::Frontend* frontend);
  // Writes every output asked for, the rest even when one fails; 0, or 2 when one could not be
  // written.
  int write(const vpc::Machine& machine, const vpc::RunResult& result, const std::string& program);

 private:
  struct Files;
  const Options& options_;
  const char* self_;
  std::unique_ptr<Files> files_;
};

// Writers for the end of a run.
bool write_png(const std::string& path, const vpc::Image& image, std::string& error);
std::string dump_json(const vpc::Machine& machine, const vpc::RunResult& result, const std::string& program);

}  // namespace host
