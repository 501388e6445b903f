#include "frontends/recording.h"

#include <cstdio>

namespace host {

namespace {

constexpr auto kEvery = std::chrono::milliseconds(200);

}  // namespace

Progress::Progress(std::string what, vpc::Nanos stop_at)
    : what_(std::move(what)), stop_at_(stop_at), start_(std::chrono::steady_clock::now()), last_(start_) {}

void Progress::update(vpc::Nanos now) {
  const auto wall = std::chrono::steady_clock::now();
  // The first call draws at once; later ones wait 200 ms of real time, so a fast run does not
  // flood the terminal.
  if (shown_ && wall - last_ < kEvery) return;
  last_ = wall;
  const double done = static_cast<double>(now) / vpc::kSecond;
  const double elapsed = std::chrono::duration<double>(wall - start_).count();
  char line[160];
  int n = std::snprintf(line, sizeof line, "%s: %.1f s", what_.c_str(), done);
  // snprintf returns the length it wanted, so `n` is checked before more is added. At 30 s of 120
  // this adds " of 120.0 s (25%)".
  if (stop_at_ != vpc::kNever && stop_at_ > 0 && n > 0 && n < static_cast<int>(sizeof line))
    n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " of %.1f s (%.0f%%)",
                       static_cast<double>(stop_at_) / vpc::kSecond,
                       100.0 * static_cast<double>(now) / static_cast<double>(stop_at_));
  // The speed once there is enough of the run to tell it.
  if (elapsed >= 0.1 && n > 0 && n < static_cast<int>(sizeof line))
    std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), ", %.1fx real time", done / elapsed);
  std::fprintf(stderr, "\r%s\033[K", line);
  std::fflush(stderr);
  shown_ = true;
}

void Progress::clear() {
  if (!shown_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  shown_ = false;
}

void RunRecorder::retrace(vpc::Machine& machine) {
  if (inner_) inner_->retrace(machine);
  if (film_ && film_ok_) {
    // The film keeps its one rate, the VGA's 70 Hz, whatever the mode's refresh: each of its
    // frames shows the picture of the last retrace before it, so picture and sound stay together.
    const auto due = static_cast<uint64_t>(static_cast<__int128>(machine.now()) * kFilmRateNum /
                                           (static_cast<__int128>(kFilmRateDen) * vpc::kSecond)) +
                     1;
    if (film_->frames_written() < due) {
      const bool changed = picture_.update(machine.vga(), machine.frames());
      film_ok_ = changed ? film_->frame(picture_.image()) : film_->repeat();
      while (film_ok_ && film_->frames_written() < due) film_ok_ = film_->repeat();
    }
    if (film_ok_ && sound_) film_ok_ = sound_->ok();
    // A film that cannot be written ends the run: nothing more of it would be kept.
    if (!film_ok_) machine.timeline().request_power_off();
  }
  if (progress_) progress_->update(machine.now());
}

}  // namespace host
