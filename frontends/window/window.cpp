#include "frontends/window/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "frontends/host.h"
#include "frontends/window/graphics_card.h"
#include "frontends/window/keymap.h"
#include "frontends/window/present_pacing.h"
#include "frontends/window/viewport.h"
#include "platform/dos/dos.h"

namespace window {

namespace {

using Clock = std::chrono::steady_clock;

// The machine's mix at its own rate (SDL converts it for the sound card, should it need to).
constexpr int kAudioRate = vpc::kSoundRate;
constexpr int kAudioBufferFrames = 512;                      // what the device takes at a time: 11.6 ms
constexpr int kAudioPrefillFrames = kAudioRate * 15 / 1000;  // slack against a late frame
constexpr int kAudioMaxQueueFrames = kAudioRate * 60 / 1000;

// The audio device as a listener of the machine's mix, which hands it a block at each retrace.
class DeviceListener : public vpc::SoundListener {
 public:
  explicit DeviceListener(SDL_AudioDeviceID device) : device_(device) {}
  void heard(int64_t, const int16_t* stereo, std::size_t frames) override {
    const auto queued = static_cast<std::size_t>(SDL_GetQueuedAudioSize(device_) / (2 * sizeof(int16_t)));
    if (queued == 0) {
      // Starting, or the host stalled: a little silence first, so the next frame's sound arrives
      // before this runs out.
      const std::vector<int16_t> silence(kAudioPrefillFrames * 2, 0);
      SDL_QueueAudio(device_, silence.data(), static_cast<Uint32>(silence.size() * sizeof(int16_t)));
    }
    // Faster than real time (--speed=max) or a sound card whose clock runs slow: what would make
    // the sound lag further behind the picture is left out.
    const std::size_t room = queued >= kAudioMaxQueueFrames ? 0 : kAudioMaxQueueFrames - queued;
    const std::size_t keep = std::min(frames, room);
    if (keep > 0) SDL_QueueAudio(device_, stereo, static_cast<Uint32>(keep * 2 * sizeof(int16_t)));
  }

 private:
  SDL_AudioDeviceID device_;
};

// Ctrl+F9 with no other modifier: a chord no DOS program of the period needed.
bool is_end_key(SDL_Scancode key, uint16_t mod) {
  return key == SDL_SCANCODE_F9 && (mod & KMOD_CTRL) && !(mod & (KMOD_ALT | KMOD_SHIFT | KMOD_GUI));
}

bool is_modifier(SDL_Scancode key) { return key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI; }

// While the sound libraries look for a device, their own complaints (a line for each setting of
// the sound system they tried) go nowhere: a machine without a sound card gets one line of ours.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

bool is_screenshot_key(SDL_Scancode key) {
  return key == SDL_SCANCODE_F12 || key == SDL_SCANCODE_PRINTSCREEN;
}

// A renderer that draws on the processor anyway (SDL's own, or OpenGL without a graphics card, as
// under a virtual X server) costs far more than scaling straight into the window's pixels.
bool draws_in_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE)) return true;
  if (std::string_view(info.name).substr(0, 6) != "opengl") return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get ? get(0x1F01) : nullptr;  // GL_RENDERER
  if (!name) return false;
  const std::string gl(reinterpret_cast<const char*>(name));
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software"})
    if (gl.find(soft) != std::string::npos) return true;
  return false;
}

}  // namespace

struct WindowFrontend::Sdl {
  WindowOptions options;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame = nullptr;     // the picture at its own size
  SDL_Texture* prescale = nullptr;  // the picture at whole multiples, for smooth non-whole scales
  int frame_w = 0, frame_h = 0, prescale_w = 0, prescale_h = 0;
  SDL_AudioDeviceID audio_device = 0;
  std::unique_ptr<DeviceListener> listener;
  std::vector<uint8_t> pending_make;  // of a key down whose character is still to come as text
  KeyMapper keys{true};
  bool video_up = false, audio_up = false;
  PresentPacing pacing{60};
  std::vector<uint32_t> readback;
  std::vector<uint32_t> canvas;  // the window's pixels when its surface has another format
  Rect last_dest;

  ~Sdl() {
    if (audio_device) SDL_CloseAudioDevice(audio_device);
    if (prescale) SDL_DestroyTexture(prescale);
    if (frame) SDL_DestroyTexture(frame);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (audio_up) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (video_up) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

bool display_available() {
#if defined(__unix__) && !defined(__APPLE__)
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return false;
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

// The audio device, where there is one; without, the window runs silent and says so once.
void WindowFrontend::open_audio(Sdl& sdl) {
  SDL_AudioDeviceID device = 0;
  {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      sdl.audio_up = true;
      SDL_AudioSpec want{};
      want.freq = kAudioRate;
      want.format = AUDIO_S16SYS;
      want.channels = 2;
      want.samples = kAudioBufferFrames;
      SDL_AudioSpec have{};
      device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
  }
  if (!device) {
    std::fprintf(stderr, "no sound device (%s): the window runs silent\n", SDL_GetError());
    return;
  }
  sdl.audio_device = device;
  sdl.listener = std::make_unique<DeviceListener>(device);
  SDL_PauseAudioDevice(device, 0);
}

std::unique_ptr<WindowFrontend> WindowFrontend::open(const WindowOptions& options, std::string& error) {
  auto sdl = std::make_unique<Sdl>();
  sdl->options = options;
  // Where the picture is scaled on the processor it goes straight into the window's own pixels
  // (shared memory with the X server), never through a renderer behind SDL's back.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  sdl->video_up = true;

  int width = options.width, height = options.height;
  if (width <= 0 || height <= 0) {
    // 960x720 where the desktop has room for it, else the VGA's own 640x480.
    SDL_Rect usable{0, 0, 0, 0};
    const bool roomy = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= 1024 && usable.h >= 800;
    width = roomy ? 960 : 640;
    height = roomy ? 720 : 480;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const std::string title = options.title + " - " + kEndKeyName + " ends the run";
  sdl->window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!sdl->window) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(sdl->window, 320, 240);
  // No vertical sync: presenting must never hold up the machine, whose clock is tied to the
  // wall clock by its own pacing. The pacing below picks the frames the monitor can show.
  // Without a graphics card the picture goes straight into the window's pixels, and no OpenGL
  // driver is loaded at all; a renderer named in SDL_RENDER_DRIVER is tried as asked.
  if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) || graphics_card_present()) {
    sdl->renderer =
        SDL_CreateRenderer(sdl->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!sdl->renderer)
      sdl->renderer = SDL_CreateRenderer(sdl->window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  }
  if (sdl->renderer && draws_in_software(sdl->renderer)) {
    SDL_DestroyRenderer(sdl->renderer);
    sdl->renderer = nullptr;
  }
  if (!sdl->renderer && !SDL_GetWindowSurface(sdl->window)) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_DisplayMode mode;
  int refresh = 60;
  if (SDL_GetWindowDisplayMode(sdl->window, &mode) == 0 && mode.refresh_rate > 0) refresh = mode.refresh_rate;
  sdl->pacing = PresentPacing(refresh);
  if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();

  if (options.audio) open_audio(*sdl);
  return std::unique_ptr<WindowFrontend>(new WindowFrontend(std::move(sdl)));
}

WindowFrontend::WindowFrontend(std::unique_ptr<Sdl> sdl) : sdl_(std::move(sdl)) {}
WindowFrontend::~WindowFrontend() = default;

vpc::SoundListener* WindowFrontend::sound_listener() { return sdl_->listener.get(); }

const vpc::Image& WindowFrontend::shown() const { return display_.image(); }

void WindowFrontend::resize(int width, int height) {
  SDL_SetWindowSize(sdl_->window, width, height);
  dirty_ = true;
}

void WindowFrontend::set_integer_scale(bool on) {
  sdl_->options.integer_scale = on;
  dirty_ = true;
}

void WindowFrontend::present(const vpc::Image& image, bool read_back) {
  Sdl& s = *sdl_;
  if (!s.renderer) {
    present_on_surface(image, read_back);
    return;
  }
  if (image.width != s.frame_w || image.height != s.frame_h) {
    if (s.frame) SDL_DestroyTexture(s.frame);
    s.frame = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, image.width,
                                image.height);
    if (!s.frame) return;
    SDL_SetTextureScaleMode(s.frame, SDL_ScaleModeNearest);
    s.frame_w = image.width;
    s.frame_h = image.height;
  }
  SDL_UpdateTexture(s.frame, nullptr, image.pixels.data(), image.width * 4);
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(s.renderer, &out_w, &out_h);
  const Rect dest = fit_display(image.width, image.height, out_w, out_h, s.options.integer_scale);
  const ScalePlan plan = plan_scale(image.width, image.height, dest);
  SDL_SetRenderTarget(s.renderer, nullptr);
  SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
  SDL_RenderClear(s.renderer);
  const SDL_Rect to{dest.x, dest.y, dest.w, dest.h};
  SDL_Texture* source = s.frame;
  if (!plan.exact) {
    if (!s.prescale || s.prescale_w != plan.prescale_w || s.prescale_h != plan.prescale_h) {
      if (s.prescale) SDL_DestroyTexture(s.prescale);
      s.prescale = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                     plan.prescale_w, plan.prescale_h);
      if (s.prescale) SDL_SetTextureScaleMode(s.prescale, SDL_ScaleModeLinear);
      s.prescale_w = plan.prescale_w;
      s.prescale_h = plan.prescale_h;
    }
    if (s.prescale && SDL_SetRenderTarget(s.renderer, s.prescale) == 0) {
      SDL_RenderCopy(s.renderer, s.frame, nullptr, nullptr);
      SDL_SetRenderTarget(s.renderer, nullptr);
      source = s.prescale;
    }
  }
  SDL_RenderCopy(s.renderer, source, nullptr, &to);
  if (read_back) {
    s.readback.resize(static_cast<std::size_t>(out_w) * out_h);
    if (SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_RGB888, s.readback.data(), out_w * 4) ==
        0) {
      unscale(s.readback.data(), out_w, dest, image.width, image.height, captured_);
    }
  }
  SDL_RenderPresent(s.renderer);
}

void WindowFrontend::present_on_surface(const vpc::Image& image, bool read_back) {
  Sdl& s = *sdl_;
  SDL_Surface* surface = SDL_GetWindowSurface(s.window);
  if (!surface) return;
  const Rect dest = fit_display(image.width, image.height, surface->w, surface->h, s.options.integer_scale);
  const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                      surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  uint32_t* pixels = nullptr;
  int pitch = surface->w;
  if (direct) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    pixels = static_cast<uint32_t*>(surface->pixels);
    pitch = surface->pitch / 4;
  } else {
    s.canvas.resize(static_cast<std::size_t>(surface->w) * surface->h);
    pixels = s.canvas.data();
  }
  if (dirty_ || !(dest == s.last_dest)) {  // the bars, after a resize or a change of mode
    for (int y = 0; y < surface->h; ++y)
      std::fill_n(pixels + static_cast<std::size_t>(y) * pitch, surface->w, 0u);
    s.last_dest = dest;
  }
  scale_picture(image, pixels, pitch, dest);
  if (read_back) unscale(pixels, pitch, dest, image.width, image.height, captured_);
  if (direct) {
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else {
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(s.canvas.data(), surface->w, surface->h, 32,
                                                           surface->w * 4, SDL_PIXELFORMAT_RGB888);
    if (from) {
      SDL_BlitSurface(from, nullptr, surface, nullptr);
      SDL_FreeSurface(from);
    }
  }
  SDL_UpdateWindowSurface(s.window);
}

void WindowFrontend::retrace(vpc::Machine& machine) {
  Sdl& s = *sdl_;
  if (machine.dos().running_program() != running_) {
    running_ = machine.dos().running_program();
    set_title(std::string(kEndKeyName) + " ends the run");
  }
  const auto now = machine.config().wall_clock->now();
  const bool capture = capture_frame_ != 0 && machine.frames() == capture_frame_;
  if (!capture && !dirty_ && !s.pacing.wanted(now)) return;
  const bool changed = display_.update(machine.vga(), machine.frames());
  if (!changed && !dirty_ && !capture) return;
  present(display_.image(), capture);
  dirty_ = false;
  s.pacing.presented(now);
}

void WindowFrontend::set_title(const std::string& state) {
  const std::string title = sdl_->options.title + (running_.empty() ? "" : " - " + running_) + " - " + state;
  SDL_SetWindowTitle(sdl_->window, title.c_str());
}

void WindowFrontend::ended(vpc::Machine& machine) {
  // A run shorter than the pacing's interval (a small file typed) still shows its last frame.
  display_.update(machine.vga(), machine.frames());
  if (display_.image().width > 0) present(display_.image(), false);
  dirty_ = false;
  // A run the person ended (the close, the end key) is over at once; so is one nobody holds.
  if (!sdl_->options.hold || machine.timeline().power_off_requested()) return;
  set_title("ended: a key or closing the window leaves");
  wait_for_leave(machine.dos().first_program());
}

bool WindowFrontend::window_key(const SDL_KeyboardEvent& k, const std::string& program) {
  const SDL_Scancode key = k.keysym.scancode;
  const uint16_t mod = k.keysym.mod;
  if (key == SDL_SCANCODE_RETURN && (mod & KMOD_ALT) && !(mod & KMOD_CTRL)) {
    if (!k.repeat) {
      const bool full = (SDL_GetWindowFlags(sdl_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
      SDL_SetWindowFullscreen(sdl_->window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
      dirty_ = true;
    }
    return true;
  }
  if (!is_screenshot_key(key)) return false;
  if (!k.repeat && display_.image().width > 0) {
    std::string error;
    const std::string path = save_screenshot(program, error);
    std::fprintf(stderr, "screenshot: %s\n", path.empty() ? error.c_str() : path.c_str());
  }
  return true;
}

void WindowFrontend::wait_for_leave(const std::string& program) {
  for (;;) {
    SDL_Event e;
    if (!SDL_WaitEvent(&e)) return;  // the event queue is gone: nothing left to wait for
    switch (e.type) {
      case SDL_QUIT: return;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          dirty_ = true;
          present(display_.image(), false);
          dirty_ = false;
        }
        break;
      case SDL_KEYDOWN:
        // Full screen and the screenshot still work on the screen left; a modifier alone, or a
        // key held since the run, is not the key that leaves.
        if (window_key(e.key, program)) {
          if (dirty_) present(display_.image(), false);
          dirty_ = false;
          break;
        }
        if (!e.key.repeat && !is_modifier(e.key.keysym.scancode)) return;
        break;
      default: break;
    }
  }
}

std::string WindowFrontend::save_screenshot(const std::string& program, std::string& error) {
  std::string stem;
  for (char c : program.substr(0, program.find('.')))
    stem += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (stem.empty()) stem = "screen";
  std::error_code ec;
  for (int n = 1; n < 10000; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%04d.png", stem.c_str(), n);
    if (std::filesystem::exists(name, ec)) continue;
    if (!host::write_png(name, display_.image(), error)) return {};
    return name;
  }
  error = "no free screenshot name";
  return {};
}

void WindowFrontend::send_scan_codes(vpc::Machine& machine, const std::vector<uint8_t>& codes,
                                     const std::vector<vpc::Key>& keys) {
  // The first key rides on the scan code; more keys from one event (text of several characters)
  // are typed whole after it.
  std::size_t typed = 0;
  if (!codes.empty()) {
    machine.keyboard().keyboard_sends(codes, keys.empty() ? std::nullopt : std::optional<vpc::Key>(keys[0]));
    typed = keys.empty() ? 0 : 1;
  }
  for (std::size_t i = typed; i < keys.size(); ++i) machine.keyboard().type_key(keys[i]);
}

void WindowFrontend::send_pending_make(vpc::Machine& machine) {
  // The text of the last key never came: the key still went down.
  if (sdl_->pending_make.empty()) return;
  machine.keyboard().keyboard_sends(sdl_->pending_make, std::nullopt);
  sdl_->pending_make.clear();
}

void WindowFrontend::pump(vpc::Machine& machine) {
  Sdl& s = *sdl_;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: machine.timeline().request_power_off(); break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
          machine.timeline().request_power_off();
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          dirty_ = true;
        break;
      case SDL_KEYDOWN: {
        const SDL_Scancode key = e.key.keysym.scancode;
        const uint16_t mod = e.key.keysym.mod;
        if (window_key(e.key, machine.dos().first_program())) break;
        if (is_end_key(key, mod)) {
          machine.timeline().request_power_off();
          break;
        }
        // The key's make code goes out as it goes down, carrying what the BIOS buffers for it;
        // a key whose character comes as text in the user's layout waits for that text.
        const std::vector<vpc::Key> keys = s.keys.key_down(key, mod);
        send_pending_make(machine);
        const std::vector<uint8_t> make = make_code(key);
        if (keys.empty() && !make.empty() && s.keys.text_follows()) {
          s.pending_make = make;
          break;
        }
        send_scan_codes(machine, make, keys);
        break;
      }
      case SDL_KEYUP: {
        const SDL_Scancode key = e.key.keysym.scancode;
        if (is_screenshot_key(key)) break;
        send_pending_make(machine);
        std::vector<uint8_t> code = make_code(key);
        if (!code.empty()) code.back() |= 0x80;
        send_scan_codes(machine, code, s.keys.key_up(key, e.key.keysym.mod));
        break;
      }
      case SDL_TEXTINPUT: {
        const std::vector<uint8_t> make = std::move(s.pending_make);
        s.pending_make.clear();
        send_scan_codes(machine, make, s.keys.text(e.text.text, static_cast<uint16_t>(SDL_GetModState())));
        break;
      }
      default: break;
    }
  }
}

}  // namespace window
