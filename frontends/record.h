// Films of a run: every frame the machine shows, at the VGA's own frame rate, with the sound the
// machine made, written through FFmpeg's libraries. Those libraries are in a module that only a
// run with --record opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/render/render.h"

namespace host {

// The frame rate of every VGA mode the machine shows: 25.175 MHz / (800 x 449 dots), exactly
// 125875/1796 (70.086) frames a second.
constexpr int kFilmRateNum = 125875;
constexpr int kFilmRateDen = 1796;
// Every film is 4:3 with square pixels, as a monitor shows each mode: 320-dot modes are tripled
// in both directions, taller or wider pictures are scaled smoothly from their whole-number step.
constexpr int kFilmWidth = 960;
constexpr int kFilmHeight = 720;
constexpr int kFilmSoundRate = 44100;

struct FilmSettings {
  std::string path;  // FILE.mkv: FFV1 video and FLAC sound, lossless; FILE.mp4: H.264 and AAC
};

class Film {
 public:
  virtual ~Film() = default;  // a film not finished is dropped: nothing is left at its path
  // The next frame, shown for 1796/125875 s; a picture of any size is scaled to the film's.
  virtual bool frame(const vpc::Image& picture) = 0;
  // The next frame the same as the one before.
  virtual bool repeat() = 0;
  // The next `frames` frames of interleaved 16-bit stereo at kFilmSoundRate.
  virtual bool sound(const int16_t* stereo, std::size_t frames) = 0;
  // Writes what the encoders hold back and the file's index, and puts the file in place.
  virtual bool finish() = 0;
  // Why the film could not be written, naming its path.
  virtual const std::string& error() const = 0;
  virtual uint64_t frames_written() const = 0;
};

// The module's entry: a film at settings.path, its file claimed (and checked) now, or nullptr
// with the reason in *error.
using OpenFilm = Film* (*)(const FilmSettings* settings, std::string* error);

// Opens the film through the module; nullptr with the reason in `error`.
std::unique_ptr<Film> open_film(const FilmSettings& settings, std::string& error);

}  // namespace host
