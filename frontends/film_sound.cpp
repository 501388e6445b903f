/*
 * Carries sound calls from the machine into a film. A call on sink() reaches the mix and then the
 * earlier listener, if there is one. heard_until and finish move the mix forward, and its finished
 * blocks go through FilmListener to the film.
 */
#include "frontends/film_sound.h"

#include "frontends/record.h"
#include "platform/sound/sound_mix.h"

namespace host {

namespace {

// The film as one of the mix's listeners.
class FilmListener : public vpc::SoundListener {
 public:
  explicit FilmListener(Film& film) : film_(film) {}
  void heard(int64_t /*first*/, const int16_t* stereo, std::size_t frames) override {
    // The first refusal sticks: the film gets no more blocks, while the mix runs on.
    if (ok) ok = film_.sound(stereo, frames);
  }
  bool ok = true;

 private:
  Film& film_;
};

// Every call handed to both the mix and whoever heard the sound before.
class BothSinks : public vpc::AudioSink {
 public:
  BothSinks(vpc::AudioSink& first, vpc::AudioSink* second) : first_(first), second_(second) {}
  void speaker(vpc::Nanos t, bool on, uint32_t divisor) override {
    first_.speaker(t, on, divisor);
    if (second_) second_->speaker(t, on, divisor);
  }
  void music(vpc::Nanos t, const int16_t* stereo, std::size_t frames, int rate) override {
    first_.music(t, stereo, frames, rate);
    if (second_) second_->music(t, stereo, frames, rate);
  }

 private:
  vpc::AudioSink& first_;
  vpc::AudioSink* second_;
};

}  // namespace

// Blocks reach the film without resampling, so both rates must be equal.
static_assert(vpc::kSoundRate == kFilmSoundRate);

struct FilmSound::Mix {
  Mix(Film& film, vpc::AudioSink* also) : listener(film), mix({&listener}), sinks(mix, also) {}
  // Order matters: mix holds a pointer to listener and sinks a reference to mix, so each must be
  // built before, and outlive, its user.
  FilmListener listener;
  vpc::SoundMix mix;
  BothSinks sinks;
};

FilmSound::FilmSound(Film& film, vpc::AudioSink* also) : mix_(std::make_unique<Mix>(film, also)) {}
FilmSound::~FilmSound() = default;

vpc::AudioSink* FilmSound::sink() { return &mix_->sinks; }

void FilmSound::heard_until(vpc::Nanos now) {
  if (now > vpc::SoundMix::kLag) mix_->mix.mix_until(now - vpc::SoundMix::kLag);
}

// No lag is held back here, so the last kLag of sound gets in too.
void FilmSound::finish(vpc::Nanos end) { mix_->mix.mix_until(end); }

bool FilmSound::ok() const { return mix_->listener.ok; }

}  // namespace host
