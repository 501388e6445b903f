// The page's entry points: it runs one program of the pack on a fresh machine, with the key
// script and stop time of its address.
#include <emscripten.h>

#include <array>
#include <cctype>
#include <charconv>
#include <string>

#include "frontends/host.h"
#include "frontends/web/web_frontend.h"

namespace {

// Where the page puts the pack's files: the DOS current directory.
constexpr const char* kPackDir = "/pack";

EM_JS(void, page_finished, (const char* ended, int exit_status, double virtual_ms, double frames), {
  Module.artpackPage.finished(UTF8ToString(ended), exit_status, virtual_ms, frames);
});

// Where the running machine's text memory is (0: none runs), so that the page reads the screen
// without calling into a machine that is paused in the middle of its run.
EM_JS(void, page_text_memory, (const uint8_t* cells), { Module.artpackPage.textMemory(cells); });

// Code page 437 as Unicode, one UTF-32 unit for each of the 256 characters, for the page's
// reading of the screen.
EM_JS(void, page_code_page, (const char32_t* table), {
  Module.artpackPage.codePage(HEAPU32.slice(table >> 2, (table >> 2) + 256));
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
EMSCRIPTEN_KEEPALIVE int artpack_run(const char* program, const char* keys, const char* stop, const char* baud) {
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
  config.listeners = {frontend->sound_listener()};  // the machine's one mix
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
  uint32_t bits_per_second = 0;
  if (*baud) {
    const std::string_view text(baud);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits_per_second);
    if (error != std::errc() || end != text.data() + text.size() || bits_per_second == 0 ||
        bits_per_second > 100'000'000) {
      page_refused((std::string("baud: '") + baud + "' is not a speed in bits a second (e.g. 2400)").c_str());
      return -1;
    }
  }
  vpc::Machine machine(std::move(config));
  std::string typed(program);
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  machine.show_prompt(typed);
  machine.console().set_baud(bits_per_second);
  static bool told_code_page = false;
  if (!told_code_page) {
    std::array<char32_t, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = vpc::cp437_to_unicode(static_cast<uint8_t>(c));
    page_code_page(table.data());
    told_code_page = true;
  }
  page_text_memory(machine.vga().text.data());
  const vpc::RunResult result = machine.run(name);
  frontend->ended(machine);
  page_finished(vpc::ended_name(result.ended), result.exit_status.value_or(-1),
                static_cast<double>(machine.now()) / 1e6, static_cast<double>(machine.frames()));
  page_text_memory(nullptr);
  return result.exit_status.value_or(-1);
}

}  // extern "C"
