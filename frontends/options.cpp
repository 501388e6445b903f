// The run options every program binary takes.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

#include "frontends/host.h"

namespace host {

std::optional<Options> parse_options(int argc, char** argv, const char* program, int& status) {
  Options o;
  // The usage line names the program as it was started, as every tool's does.
  const std::string_view started = argc > 0 && argv[0] ? argv[0] : "";
  const std::string self(started.substr(started.find_last_of('/') + 1));
  CLI::App app{std::string("Runs ") + program + " on the virtual PC.", self};
  app.set_version_flag("--version", "artpack 1.0");
  app.add_option("--video", o.video, "auto|window|terminal|none")
      ->check(CLI::IsMember({"auto", "window", "terminal", "none"}));
  app.add_option("--audio", o.audio, "auto|none|FILE.wav");
  app.add_option("--speed", o.speed, "real|max (default real; max with --video=none)")
      ->check(CLI::IsMember({"real", "max"}));
  app.add_option("--keys", o.keys, "keys typed into the BIOS keyboard buffer");
  app.add_option("--stop", o.stop, "stop at this virtual time: 2500ms, 3s, 140frames");
  app.add_option("--dump", o.dump, "machine state as JSON when the run ends");
  app.add_option("--screenshot", o.screenshot, "the display as PNG when the run ends");
  app.add_option("--record", o.record, "a film of the run: FILE.mkv (lossless) or FILE.mp4 (H.264 and AAC)");
  app.add_option("--scrollback", o.scrollback,
                 "every row the console wrote, scrolled off or not, as one PNG");
  app.add_option("--trace", o.trace, "events as JSON lines");
  app.add_option("--dir", o.dir, "host folder that is the DOS current directory");
  app.add_option("--disk", o.disk, "free space of the DOS disk the folder stands for (default 256M)");
  app.add_option("--cycles", o.cycles,
                 "instructions per millisecond of a DOS program on the processor (default 25000)")
      ->check(CLI::Range(1u, 10'000'000u));
  app.add_option("--memory", o.memory, "the machine's memory: 1M to 64M, or in KB as 4096K (default 16M)");
  app.add_option("--cpu", o.cpu, "the processor core of DOS programs: unicorn or x86emu (default: the fastest here)")
      ->check(CLI::IsMember({"unicorn", "x86emu"}));
  app.add_option("--sound", o.sound, "sound cards: sb16,gus (default), sb16, gus, opl3, adlib, none");
  app.add_option("--baud", o.baud, "console output at N bits a second, as from a BBS (e.g. 2400, 14400)")
      ->check(CLI::Range(1u, 100'000'000u));
  app.add_flag("--no-comspec", o.no_comspec, "start DOS without COMSPEC in the environment");
  app.add_flag("--fullscreen", o.fullscreen, "window front end: start in full screen");
  app.add_flag("--integer-scale", o.integer_scale, "window front end: scale by whole numbers only");
  bool hold = false, no_hold = false;
  app.add_flag("--hold", hold, "window or terminal: keep the last screen until a key (default for command /c)");
  app.add_flag("--no-hold", no_hold, "window or terminal: close as soon as the run ends")->excludes("--hold");
  const bool is_command = std::string_view(program) == "COMMAND.COM";
  if (is_command) {
    app.add_option("command", o.command, "the DOS command line, e.g. /c type ART.ANS");
    app.positionals_at_end();
  }
  // "--keys=" with nothing after the sign is an empty script, not a request to take the next
  // argument as the script; any other "--NAME=" with nothing after the sign is a mistake, never
  // a request to take the next argument as its value (--dir= would take --dump=... as the folder).
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string& a = args[i];
    if (a.size() < 3 || a.compare(0, 2, "--") != 0) break;  // the DOS command line begins here
    const auto sign = a.find('=');
    const CLI::Option* option = app.get_option_no_throw(a.substr(0, sign));
    if (sign == std::string::npos) {
      if (option && option->get_items_expected_min() > 0) ++i;  // its value is the next argument
      continue;
    }
    if (sign + 1 < a.size()) continue;
    if (a == "--keys=") {
      a += ' ';
    } else if (option) {
      std::fprintf(stderr, "%s: %s needs a value after the '='\n", argv[0], a.substr(0, sign).c_str());
      status = 2;
      return std::nullopt;
    }
  }
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    status = app.exit(e) == 0 ? 0 : 2;
    return std::nullopt;
  }
  // A one-shot command (/c) ends by itself; the prompt ends at the person's EXIT.
  const bool one_shot = is_command && !o.command.empty() && o.command[0].size() >= 2 && o.command[0][0] == '/' &&
                        (o.command[0][1] == 'c' || o.command[0][1] == 'C');
  o.hold = hold || (one_shot && !no_hold);
  return o;
}

}  // namespace host
