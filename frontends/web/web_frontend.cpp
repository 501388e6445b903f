#include "frontends/web/web_frontend.h"

#include <emscripten.h>

#include <chrono>

#include "frontends/window/viewport.h"

namespace {

// Hands control to the page for `ms` milliseconds: it paints, takes input and plays sound. A
// zero wait goes through a message, which browsers do not hold back as they do short timers.
EM_ASYNC_JS(void, page_wait, (double ms), {
  await new Promise(function(resume) {
    if (ms > 0) {
      setTimeout(resume, ms);
    } else {
      var channel = new MessageChannel();
      channel.port1.onmessage = function() { resume(); };
      channel.port2.postMessage(0);
    }
  });
});

// The page's room for the screen, in device pixels.
EM_JS(void, page_room, (int* size), {
  var room = Module.artpackPage.room();
  HEAP32[size >> 2] = room[0];
  HEAP32[(size >> 2) + 1] = room[1];
});

EM_JS(void, page_present,
      (const uint32_t* rgba, int width, int height, int dest_w, int dest_h, int scaled_w, int scaled_h), {
        Module.artpackPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, dest_w,
                                   dest_h, scaled_w, scaled_h);
      });

EM_JS(void, page_tick, (double frames, double virtual_ms), { Module.artpackPage.tick(frames, virtual_ms); });

EM_JS(void, page_sound, (const float* stereo, int frames, int rate),
      { Module.artpackPage.sound(HEAPF32.subarray(stereo >> 2, (stereo >> 2) + frames * 2), rate); });

// The next keyboard event the page holds: 1 key down, 2 key up, 3 text, 4 the key that ends the
// run; 0 when there is none.
// A key's code is the USB usage of the physical key, which is what the window's table is keyed by.
EM_JS(int, page_next_key, (int* code_mod, char* text, int text_size), {
  var e = Module.artpackPage.nextKey();
  if (!e) return 0;
  HEAP32[code_mod >> 2] = e.code;
  HEAP32[(code_mod >> 2) + 1] = e.mod;
  stringToUTF8(e.text || "", text, text_size);
  return e.kind;
});

}  // namespace

namespace web {

WebFrontend::WebFrontend() = default;

void WebFrontend::Heard::heard(int64_t, const int16_t* samples, std::size_t frames) {
  for (std::size_t i = 0; i < 2 * frames; ++i) stereo.push_back(static_cast<float>(samples[i]) / 32768.0f);
}

WebFrontend::TimePoint WebFrontend::now() { return std::chrono::steady_clock::now(); }

void WebFrontend::sleep_until(TimePoint t) {
  const double ms = std::chrono::duration<double, std::milli>(t - now()).count();
  page_wait(ms > 0 ? ms : 0);
  yielded_ = true;
}

void WebFrontend::present(const vpc::Image& image) {
  rgba_.resize(image.pixels.size());
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const uint32_t p = image.pixels[i];
    // Canvas pixels are bytes R, G, B, A in memory order.
    rgba_[i] = 0xFF000000u | (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
  }
  int room[2] = {0, 0};
  page_room(room);
  const window::Rect dest = window::fit_display(image.width, image.height, room[0], room[1], false);
  const window::ScalePlan plan = window::plan_scale(image.width, image.height, dest);
  const int scaled_w = plan.exact ? dest.w : plan.prescale_w;
  const int scaled_h = plan.exact ? dest.h : plan.prescale_h;
  page_present(rgba_.data(), image.width, image.height, dest.w, dest.h, scaled_w, scaled_h);
}

void WebFrontend::retrace(vpc::Machine& machine) {
  page_tick(static_cast<double>(machine.frames()), static_cast<double>(machine.now()) / 1e6);
  if (display_.update(machine.vga(), machine.frames())) present(display_.image());
  // The machine has mixed its sound up to a little before this retrace.
  std::vector<float>& s = heard_.stereo;
  if (!s.empty()) page_sound(s.data(), static_cast<int>(s.size() / 2), vpc::kSoundRate);
  s.clear();
  // Behind the wall clock there is no wait at the retrace, but the page still gets its turn.
  if (!yielded_) page_wait(0);
  yielded_ = false;
}

void WebFrontend::pump(vpc::Machine& machine) {
  int code_mod[2] = {0, 0};
  char text[64];
  for (;;) {
    const int kind = page_next_key(code_mod, text, sizeof text);
    if (kind == 0) return;
    if (kind == 4) {
      machine.timeline().request_power_off();
      continue;
    }
    const auto code = static_cast<SDL_Scancode>(code_mod[0]);
    const auto mod = static_cast<uint16_t>(code_mod[1]);
    std::vector<vpc::Key> typed;
    if (kind == 1) typed = keys_.key_down(code, mod);
    if (kind == 2) typed = keys_.key_up(code, mod);
    if (kind == 3) typed = keys_.text(text, mod);
    for (const vpc::Key& k : typed) machine.keyboard().type_key(k);
  }
}

void WebFrontend::ended(vpc::Machine& machine) {
  // The screen as the run left it, cursor blink phase included.
  if (display_.update(machine.vga(), machine.frames())) present(display_.image());
}

}  // namespace web
