// The machine's sound on its way into a film: mixed by virtual time into one stream, which the
// film hears block by block from power-on, while whoever heard the sound before still does.
#pragma once

#include <memory>

#include "platform/clock.h"

namespace vpc {
class AudioSink;
}

namespace host {

class Film;

class FilmSound {
 public:
  // `also`: where the sound went before the film (a WAV file, the window's device), or nullptr.
  FilmSound(Film& film, vpc::AudioSink* also);
  ~FilmSound();
  FilmSound(const FilmSound&) = delete;
  FilmSound& operator=(const FilmSound&) = delete;

  // What the machine's sound sources are to call.
  vpc::AudioSink* sink();
  // Hands the film what is final by virtual time `now` (the mix runs a little behind).
  void heard_until(vpc::Nanos now);
  // Hands the film everything up to `end`, where the run ended.
  void finish(vpc::Nanos end);
  // False once the film refused sound.
  bool ok() const;

 private:
  struct Mix;
  std::unique_ptr<Mix> mix_;
};

}  // namespace host
