// The page's entry points: it runs one program of the pack on a fresh machine, with the key
// script and stop time of its address, and can read the text screen of the machine that runs.
#include <emscripten.h>

#include <cctype>
#include <string>

#include "frontends/host.h"
#include "frontends/web/web_frontend.h"

namespace {

// Where the page puts the pack's files: the DOS current directory.
constexpr const char* kPackDir = "/pack";

vpc::Machine* g_running = nullptr;
std::string g_row;

EM_JS(void, page_finished, (const char* ended, int exit_status, double virtual_ms, double frames), {
  Module.artpackPage.finished(UTF8ToString(ended), exit_status, virtual_ms, frames);
});

EM_JS(void, page_refused, (const char* what), { Module.artpackPage.refused(UTF8ToString(what)); });

// The DOS name of a program the page may start: loader, packmenu, appgen.
std::string dos_name(std::string program) {
  for (char& c : program) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const vpc::ProgramEntry& p : host::program_table())
    if (p.name == program + ".EXE") return p.name;
  return {};
}

}  // namespace

extern "C" {

// Returns the DOS exit status, or -1 when the run was stopped or refused.
EMSCRIPTEN_KEEPALIVE int artpack_run(const char* program, const char* keys, const char* stop) {
  const std::string name = dos_name(program);
  if (name.empty()) {
    page_refused((std::string("there is no program '") + program + "' in this pack").c_str());
    return -1;
  }
  static web::WebFrontend* frontend = new web::WebFrontend();  // one page, one speaker
  vpc::MachineConfig config;
  config.programs = host::program_table();
  config.dir = kPackDir;
  config.speed = vpc::Speed::real;
  config.frontend = frontend;
  config.audio = frontend->audio();
  config.wall_clock = frontend;
  if (*keys) {
    std::string error;
    auto items = vpc::parse_key_script(keys, error);
    if (!items) {
      page_refused(("keys: " + error).c_str());
      return -1;
    }
    config.keys = std::move(*items);
  }
  if (*stop) {
    const auto d = vpc::parse_duration(stop);
    if (!d) {
      page_refused((std::string("stop: '") + stop + "' is not a duration (e.g. 2500ms, 3s, 140frames)").c_str());
      return -1;
    }
    config.stop_at = d->frames ? (*d->frames == 0 ? 0 : vpc::retrace_start(*d->frames - 1)) : d->nanos;
  }
  vpc::Machine machine(std::move(config));
  std::string typed(program);
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  machine.show_prompt(typed);
  g_running = &machine;
  const vpc::RunResult result = machine.run(name);
  frontend->ended(machine);
  page_finished(vpc::ended_name(result.ended), result.exit_status.value_or(-1),
                static_cast<double>(machine.now()) / 1e6, static_cast<double>(machine.frames()));
  g_running = nullptr;
  return result.exit_status.value_or(-1);
}

// One row (0-24) of text page 0 as UTF-8, or an empty string when no machine runs.
EMSCRIPTEN_KEEPALIVE const char* artpack_screen_row(int row) {
  g_row.clear();
  if (!g_running || row < 0 || row >= 25) return g_row.c_str();
  const auto& cells = g_running->vga().text;
  std::string cp437;
  for (int col = 0; col < 80; ++col) cp437 += static_cast<char>(cells[(row * 80 + col) * 2]);
  g_row = vpc::cp437_to_utf8(cp437);
  return g_row.c_str();
}

}  // extern "C"
