// The browser front end: the machine's monitor on the page's canvas, the page's keyboard events
// as the window maps its keys, the sound through Web Audio, and real speed kept by handing
// control back to the page at every vertical retrace.
#pragma once

#include <cstdint>
#include <vector>

#include "frontends/window/keymap.h"
#include "platform/machine.h"
#include "platform/render/render.h"

namespace web {

class WebFrontend : public vpc::Frontend, public vpc::WallClock {
 public:
  WebFrontend();

  void retrace(vpc::Machine& machine) override;
  void pump(vpc::Machine& machine) override;
  // A person is at the page's keyboard, so an idle program waits instead of ending the run.
  bool live_input() const override { return true; }
  // The page hears the machine's one mix, as the window does.
  vpc::SoundListener* sound_listener() override { return &heard_; }
  void ended(vpc::Machine& machine) override;

  TimePoint now() override;
  void sleep_until(TimePoint t) override;

 private:
  void present(const vpc::Image& image);

  vpc::DisplayCache display_;
  struct Heard : vpc::SoundListener {
    std::vector<float> stereo;  // since the last retrace
    void heard(int64_t first, const int16_t* samples, std::size_t frames) override;
  } heard_;
  window::KeyMapper keys_{true};
  std::vector<uint32_t> rgba_;
  bool yielded_ = false;  // the page had control since the last retrace
};

}  // namespace web
