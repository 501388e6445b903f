// What a run writes: the trace while it runs; the dump, the screenshot and the sound at its end.
#include <unistd.h>

#include <cstdio>
#include <type_traits>
#include <nlohmann/json.hpp>

#include "frontends/host.h"
#include "frontends/output_file.h"
#include "frontends/png.h"
#include "frontends/recording.h"
#include "frontends/scrollback.h"
#include "frontends/wav.h"

namespace host {

namespace {

// The names and command lines an event carries are DOS's, in code page 437; JSON is UTF-8.
nlohmann::json trace_json(const vpc::TraceEvent& e) {
  nlohmann::json j;
  j["t_ms"] = static_cast<double>(e.t) / 1e6;
  j["event"] = e.event;
  for (const auto& field : e.fields) {
    nlohmann::json& slot = j[field.first];  // named: older clang cannot capture a structured binding
    std::visit(
        [&slot](const auto& v) {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) slot = vpc::cp437_to_utf8(v);
          else slot = v;
        },
        field.second);
  }
  return j;
}

// Claims an output's file before the run, so that a path that cannot be written is reported
// before a long run and not after it.
bool claim(OutputFile& file, const std::string& path, const char* option, const char* self) {
  if (path.empty() || file.open(path)) return true;
  std::fprintf(stderr, "%s: %s: %s\n", self, option, file.error().c_str());
  return false;
}

// Puts a claimed output in place with its bytes; on failure the target is as it was.
bool finish(OutputFile& file, const void* bytes, std::size_t size, const char* option, const char* self) {
  if (file.write(bytes, size) && file.close()) return true;
  std::fprintf(stderr, "%s: %s: %s\n", self, option, file.error().c_str());
  file.discard();
  return false;
}

}  // namespace

struct RunOutputs::Files {
  OutputFile trace;
  OutputFile dump;
  OutputFile screenshot;
  std::unique_ptr<WavRecorder> wav;
  std::unique_ptr<Film> film;
  std::unique_ptr<FilmSound> film_sound;
  std::unique_ptr<Progress> progress;
  std::unique_ptr<RunRecorder> recorder;
  std::unique_ptr<Scrollback> scrollback;
  OutputFile scrollback_file;
};

RunOutputs::RunOutputs(const Options& options, const char* self)
    : options_(options), self_(self), files_(std::make_unique<Files>()) {}
RunOutputs::~RunOutputs() = default;

bool RunOutputs::attach(vpc::MachineConfig& config, vpc::Frontend* frontend) {
  const Options& o = options_;
  if (!claim(files_->dump, o.dump, "--dump", self_) || !claim(files_->screenshot, o.screenshot, "--screenshot", self_) ||
      !claim(files_->trace, o.trace, "--trace", self_))
    return false;
  if (o.audio != "auto" && o.audio != "none") {
    files_->wav = std::make_unique<WavRecorder>();
    if (!files_->wav->open(o.audio)) {
      std::fprintf(stderr, "%s: --audio: %s\n", self_, files_->wav->error().c_str());
      return false;
    }
    config.listeners.push_back(files_->wav.get());
  } else if (o.audio == "auto" && frontend) {
    if (vpc::SoundListener* device = frontend->sound_listener()) {
      config.listeners.push_back(device);
    } else {
      config.audio = frontend->audio();
    }
  }
  if (!o.scrollback.empty()) {
    // The rows the console scrolls off the top are kept for the picture of the whole run; the
    // file is claimed now, so a path that cannot be written fails before the run.
    if (!files_->scrollback_file.open(o.scrollback)) {
      std::fprintf(stderr, "%s: --scrollback: %s\n", self_, files_->scrollback_file.error().c_str());
      return false;
    }
    files_->scrollback = std::make_unique<Scrollback>();
    config.scrolled_off = [s = files_->scrollback.get()](const uint8_t* cells, int rows) { s->keep(cells, rows); };
  }
  if (!o.record.empty()) {
    std::string error;
    files_->film = open_film(FilmSettings{o.record}, error);
    if (!files_->film) {
      std::fprintf(stderr, "%s: --record: %s\n", self_, error.c_str());
      return false;
    }
    files_->film_sound = std::make_unique<FilmSound>(*files_->film);
    config.listeners.push_back(files_->film_sound.get());
  }
  // A headless run that records shows how far it has got, where someone is watching.
  if (!frontend && (files_->film || files_->wav) && ::isatty(STDERR_FILENO))
    files_->progress = std::make_unique<Progress>(files_->film ? "recording" : "writing the sound", config.stop_at);
  if (files_->film || files_->progress) {
    files_->recorder = std::make_unique<RunRecorder>(config.frontend, files_->film.get(), files_->film_sound.get(),
                                                     files_->progress.get());
    config.frontend = files_->recorder.get();
  }
  if (!o.trace.empty()) {
    // A write that fails (a full disk) stops the writing; the run goes on and exits 2 at its end.
    config.trace = [&file = files_->trace](const vpc::TraceEvent& e) { file.write(trace_json(e).dump() + '\n'); };
  }
  return true;
}

int RunOutputs::write(const vpc::Machine& machine, const vpc::RunResult& result, const std::string& program) {
  const Options& o = options_;
  int status = 0;
  if (!o.trace.empty() && !finish(files_->trace, "", 0, "--trace", self_)) status = 2;
  if (!o.dump.empty()) {
    const std::string json = dump_json(machine, result, program) + '\n';
    if (!finish(files_->dump, json.data(), json.size(), "--dump", self_)) status = 2;
  }
  if (!o.screenshot.empty()) {
    // A text screen goes to its palette file straight from its colour numbers, a quarter of the
    // memory of the true-colour picture: most of what a preview of an ANSI file costs.
    std::vector<uint8_t> png;
    vpc::NumberedImage numbered;
    if (vpc::render_text_numbers(machine.vga(), machine.frames(), numbered)) {
      png = encode_png(numbered);
    } else {
      vpc::Image image;
      vpc::render_display(machine.vga(), machine.frames(), image);
      png = encode_png(image);
    }
    if (png.empty()) {
      std::fprintf(stderr, "%s: --screenshot: nothing to draw\n", self_);
      files_->screenshot.discard();
      status = 2;
    } else if (!finish(files_->screenshot, png.data(), png.size(), "--screenshot", self_)) {
      status = 2;
    }
  }
  if (files_->progress) files_->progress->clear();
  if (files_->film) {
    Film& film = *files_->film;
    // A run over before its first frame still leaves a film of what it showed.
    if (film.frames_written() == 0 && files_->film_sound->ok()) {
      vpc::Image picture;
      vpc::render_display(machine.vga(), machine.frames(), picture);
      film.frame(picture);
    }
    if (!files_->film_sound->ok() || !film.finish()) {
      std::fprintf(stderr, "%s: --record: %s\n", self_, film.error().c_str());
      files_->film.reset();  // nothing is left at the path
      status = 2;
    }
  }
  if (files_->scrollback) {
    const Scrollback& kept = *files_->scrollback;
    OutputFile& file = files_->scrollback_file;
    const std::vector<uint8_t> png = kept.picture(machine.vga(), machine.text_rows());
    if (kept.rows_dropped() > 0)
      std::fprintf(stderr, "%s: --scrollback: the first %zu rows are left out; the picture holds the last %zu\n",
                   self_, kept.rows_dropped(), kept.rows_kept() + static_cast<std::size_t>(machine.text_rows()));
    if (png.empty() || !file.write(png.data(), png.size()) || !file.close()) {
      std::fprintf(stderr, "%s: --scrollback: %s\n", self_, png.empty() ? "nothing to draw" : file.error().c_str());
      file.discard();
      status = 2;
    }
  }
  if (files_->wav && !files_->wav->finish()) {
    std::fprintf(stderr, "%s: --audio: %s\n", self_, files_->wav->error().c_str());
    status = 2;
  }
  return status;
}

}  // namespace host
