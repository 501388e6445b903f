// What watches a run frame by frame besides the front end: the film being recorded and the
// progress of a long headless recording.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "frontends/record.h"
#include "platform/machine.h"

namespace host {

// One line on standard error, rewritten in place: the virtual time done (of the stop time, when
// there is one) and how many times faster than real time the run goes.
class Progress {
 public:
  Progress(std::string what, vpc::Nanos stop_at);
  void update(vpc::Nanos now);
  void clear();  // the line is taken away, leaving the terminal as it was

 private:
  std::string what_;
  vpc::Nanos stop_at_;
  std::chrono::steady_clock::time_point start_, last_;
  bool shown_ = false;
};

// The film as one of the listeners of the machine's sound mix.
class FilmSound : public vpc::SoundListener {
 public:
  explicit FilmSound(Film& film) : film_(film) {}
  void heard(int64_t /*first*/, const int16_t* stereo, std::size_t frames) override {
    if (ok_) ok_ = film_.sound(stereo, frames);
  }
  bool ok() const { return ok_; }

 private:
  Film& film_;
  bool ok_ = true;
};

static_assert(vpc::kSoundRate == kFilmSoundRate);

// Stands between the machine and the front end (or none): each frame the machine shows goes into
// the film.
class RunRecorder : public vpc::Frontend {
 public:
  // `film` and `progress` may be null; `inner` is the front end the run has, or null.
  RunRecorder(vpc::Frontend* inner, Film* film, FilmSound* sound, Progress* progress)
      : inner_(inner), film_(film), sound_(sound), progress_(progress) {}

  void retrace(vpc::Machine& machine) override;
  void pump(vpc::Machine& machine) override {
    if (inner_) inner_->pump(machine);
  }
  bool live_input() const override { return inner_ && inner_->live_input(); }
  vpc::SoundListener* sound_listener() override { return inner_ ? inner_->sound_listener() : nullptr; }
  vpc::AudioSink* audio() override { return inner_ ? inner_->audio() : nullptr; }
  void ended(vpc::Machine& machine) override {
    if (inner_) inner_->ended(machine);
  }

  // False once the film could not be written; the run was then powered off.
  bool film_ok() const { return film_ok_; }

 private:
  vpc::Frontend* inner_;
  Film* film_;
  FilmSound* sound_;
  Progress* progress_;
  vpc::DisplayCache picture_;
  bool film_ok_ = true;
};

}  // namespace host
