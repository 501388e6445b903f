#include "frontends/host.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "frontends/png.h"
#include "frontends/wav.h"

namespace host {

vpc::ForeignRunner dosbox_runner();

namespace {

std::vector<FrontendFactory>& factories() {
  static std::vector<FrontendFactory> list;
  return list;
}

const FrontendFactory* find_frontend(const std::string& name) {
  for (const auto& f : factories()) if (f.name == name) return &f;
  return nullptr;
}

nlohmann::json trace_json(const vpc::TraceEvent& e) {
  nlohmann::json j;
  j["t_ms"] = static_cast<double>(e.t) / 1e6;
  j["event"] = e.event;
  for (const auto& [name, value] : e.fields) {
    std::visit([&j, &name](const auto& v) { j[name] = v; }, value);
  }
  return j;
}

}  // namespace

void register_frontend(FrontendFactory factory) { factories().push_back(std::move(factory)); }

int host_main(int argc, char** argv, const char* program) {
  register_builtin_frontends();
  Options o;
  CLI::App app{std::string("Runs ") + program + " on the virtual PC."};
  app.set_version_flag("--version", "artpack 1.0");
  app.add_option("--video", o.video, "auto|window|terminal|none")->check(CLI::IsMember({"auto", "window", "terminal", "none"}));
  app.add_option("--audio", o.audio, "auto|none|FILE.wav");
  app.add_option("--speed", o.speed, "real|max (default real; max with --video=none)")->check(CLI::IsMember({"real", "max"}));
  app.add_option("--keys", o.keys, "keys typed into the BIOS keyboard buffer");
  app.add_option("--stop", o.stop, "stop at this virtual time: 2500ms, 3s, 140frames");
  app.add_option("--dump", o.dump, "machine state as JSON when the run ends");
  app.add_option("--screenshot", o.screenshot, "the display as PNG when the run ends");
  app.add_option("--trace", o.trace, "events as JSON lines");
  app.add_option("--dir", o.dir, "host folder that is the DOS current directory");
  app.add_flag("--no-comspec", o.no_comspec, "start DOS without COMSPEC in the environment");
  app.add_flag("--fullscreen", o.fullscreen, "window front end: start in full screen");
  app.add_flag("--integer-scale", o.integer_scale, "window front end: scale by whole numbers only");
  const bool is_command = std::string_view(program) == "COMMAND.COM";
  if (is_command) {
    app.add_option("command", o.command, "the DOS command line, e.g. /c type ART.ANS");
    app.positionals_at_end();
  }
  // "--keys=" with nothing after the sign is an empty script, not a request to take the next
  // argument as the script.
  std::vector<std::string> args(argv + 1, argv + argc);
  for (auto& a : args)
    if (a == "--keys=") a += ' ';
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }

  vpc::MachineConfig config;
  config.programs = program_table();
  config.comspec = !o.no_comspec;
  config.foreign = dosbox_runner();
  std::error_code ec;
  config.dir = o.dir.empty() ? std::filesystem::current_path(ec).string() : o.dir;
  if (!std::filesystem::is_directory(config.dir, ec)) {
    std::fprintf(stderr, "%s: --dir: '%s' is not a folder\n", argv[0], config.dir.c_str());
    return 2;
  }
  if (!o.keys.empty()) {
    std::string error;
    auto items = vpc::parse_key_script(o.keys, error);
    if (!items) {
      std::fprintf(stderr, "%s: --keys: %s\n", argv[0], error.c_str());
      return 2;
    }
    config.keys = std::move(*items);
  }
  if (!o.stop.empty()) {
    auto d = vpc::parse_duration(o.stop);
    if (!d) {
      std::fprintf(stderr, "%s: --stop: '%s' is not a duration (e.g. 2500ms, 3s, 140frames)\n", argv[0], o.stop.c_str());
      return 2;
    }
    config.stop_at = d->frames ? (*d->frames == 0 ? 0 : vpc::retrace_start(*d->frames - 1)) : d->nanos;
  }

  // The front end: a window where there is a display, the terminal on a tty, else none.
  std::string video = o.video;
  if (video == "auto") {
    video = "none";
    if (const auto* w = find_frontend("window"); w && w->available()) video = "window";
    else if (const auto* t = find_frontend("terminal"); t && t->available()) video = "terminal";
  }
  std::unique_ptr<vpc::Frontend> frontend;
  if (video != "none") {
    const FrontendFactory* f = find_frontend(video);
    if (!f) {
      std::fprintf(stderr, "%s: --video=%s: this build has no %s front end\n", argv[0], video.c_str(), video.c_str());
      return 2;
    }
    if (!f->available()) {
      std::fprintf(stderr, "%s: --video=%s: not available here (%s)\n", argv[0], video.c_str(),
                   video == "window" ? "no display" : "standard output is not a terminal");
      return 2;
    }
    frontend = f->create(o);
    if (!frontend) return 2;
    config.frontend = frontend.get();
  }
  config.speed = o.speed.empty() ? (video == "none" ? vpc::Speed::max : vpc::Speed::real)
                                 : (o.speed == "real" ? vpc::Speed::real : vpc::Speed::max);

  // Sound goes to a WAV file when one is named, else to the front end's audio device.
  std::unique_ptr<WavRecorder> wav;
  if (o.audio != "auto" && o.audio != "none") {
    wav = std::make_unique<WavRecorder>();
    if (!wav->open(o.audio)) {
      std::fprintf(stderr, "%s: --audio: %s\n", argv[0], wav->error().c_str());
      return 2;
    }
    config.audio = wav.get();
  } else if (o.audio == "auto" && frontend) {
    config.audio = frontend->audio();
  }

  std::ofstream trace_file;
  if (!o.trace.empty()) {
    trace_file.open(o.trace, std::ios::binary | std::ios::trunc);
    if (!trace_file) {
      std::fprintf(stderr, "%s: --trace: cannot write '%s'\n", argv[0], o.trace.c_str());
      return 2;
    }
    config.trace = [&trace_file](const vpc::TraceEvent& e) { trace_file << trace_json(e).dump() << '\n'; };
  }

  std::string tail;
  for (const auto& word : o.command) tail += " " + word;
  vpc::Machine machine(std::move(config));
  // The screen as DOS leaves it when the program is typed at the prompt: the intro's start effect
  // has something to slide away.
  std::string typed(program);
  typed = typed.substr(0, typed.find('.'));
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  machine.show_prompt(typed + tail);
  const vpc::RunResult result = machine.run(program, tail);
  if (frontend) frontend->ended(machine);
  frontend.reset();  // the terminal is put back before anything is printed

  int status = 0;
  if (!o.dump.empty()) {
    std::ofstream out(o.dump, std::ios::binary | std::ios::trunc);
    out << dump_json(machine, result, program) << '\n';
    if (!out) {
      std::fprintf(stderr, "%s: --dump: cannot write '%s'\n", argv[0], o.dump.c_str());
      status = 2;
    }
  }
  if (!o.screenshot.empty()) {
    vpc::Image image;
    vpc::render_display(machine.vga(), machine.frames(), image);
    std::string error;
    if (!write_png(o.screenshot, image, error)) {
      std::fprintf(stderr, "%s: --screenshot: %s\n", argv[0], error.c_str());
      status = 2;
    }
  }
  if (wav && !wav->finish(machine.now())) {
    std::fprintf(stderr, "%s: --audio: %s\n", argv[0], wav->error().c_str());
    status = 2;
  }
  if (status != 0) return status;
  return result.exit_status.value_or(0);
}

}  // namespace host
