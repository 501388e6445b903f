// host_main: the options read, the command line converted, the machine configured, the front end
// chosen, the program run and what was asked for written.
#include "frontends/host.h"

#include <cctype>
#include <cstdio>

namespace host {

namespace {

// The screen as DOS leaves it when the program is typed at the prompt: the intro's start effect
// has something to slide away.
std::string typed_command_line(const std::string& program, const std::string& tail) {
  std::string typed = program.substr(0, program.find('.'));
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return typed + tail;
}

// The interpreter's command line as DOS reads its command tail: in code page 437, where the
// host's is UTF-8.
std::optional<std::string> dos_command_tail(const Options& options, const char* self) {
  std::string utf8_tail;
  for (const auto& word : options.command) utf8_tail += " " + word;
  std::optional<std::string> tail = vpc::utf8_to_cp437(utf8_tail);
  if (!tail) std::fprintf(stderr, "%s: the command line has a character that code page 437 does not have\n", self);
  return tail;
}

}  // namespace

int host_main(int argc, char** argv, const char* program) {
  register_builtin_frontends();
  int status = 0;
  const std::optional<Options> options = parse_options(argc, argv, program, status);
  if (!options) return status;
  const char* self = argv[0];
  const std::optional<std::string> tail = dos_command_tail(*options, self);
  if (!tail) return 2;
  std::optional<vpc::MachineConfig> config = machine_config(*options, self);
  if (!config) return 2;
  std::optional<FrontendChoice> choice = choose_frontend(*options, self);
  if (!choice) return 2;
  config->frontend = choice->frontend.get();
  config->speed = run_speed(*options, choice->video);
  RunOutputs outputs(*options, self);
  if (!outputs.attach(*config, choice->frontend.get())) return 2;

  vpc::Machine machine(std::move(*config));
  machine.show_prompt(typed_command_line(program, *tail));
  machine.console().set_baud(options->baud);  // what the run writes, not the prompt it was typed at
  const vpc::RunResult result = machine.run(program, *tail);
  if (choice->frontend) choice->frontend->ended(machine);
  choice->frontend.reset();  // the terminal is put back before anything is printed

  status = outputs.write(machine, result, program);
  if (status != 0) return status;
  return result.exit_status.value_or(0);
}

}  // namespace host
