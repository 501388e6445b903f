// The window front end: the virtual PC's monitor, keyboard and loudspeaker on the host's desktop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/render/render.h"

struct SDL_KeyboardEvent;

namespace window {

struct WindowOptions {
  bool fullscreen = false;
  bool integer_scale = false;
  bool audio = true;          // open the audio device
  int width = 0, height = 0;  // the window's first size; 0: from the desktop's size
  std::string title = "artpack";
  bool hold = false;  // a run that ends by itself keeps its last screen until a key or the close
};

// The host key that ends a run in the window, as Ctrl+\\ does in the terminal: Esc and Ctrl+C
// belong to the program.
inline constexpr const char* kEndKeyName = "Ctrl+F9";

// A display is there: a desktop session to open windows on.
bool display_available();

class WindowFrontend : public vpc::Frontend {
 public:
  // nullptr, with the reason in `error`, when no window can be opened.
  static std::unique_ptr<WindowFrontend> open(const WindowOptions& options, std::string& error);
  ~WindowFrontend() override;

  void retrace(vpc::Machine& machine) override;
  void pump(vpc::Machine& machine) override;
  bool live_input() const override { return true; }
  vpc::SoundListener* sound_listener() override;
  // Shows the last screen; with `hold`, keeps it until a key or the window's close.
  void ended(vpc::Machine& machine) override;

  // The picture on screen now, unscaled: what the screenshot key saves.
  const vpc::Image& shown() const;
  // Writes the screenshot key's PNG; returns its path, or empty with `error` set.
  std::string save_screenshot(const std::string& program, std::string& error);

  // For tests: at retrace `frame` the frame is presented whatever the pacing says, and the
  // window's own pixels are read back with the scaling undone.
  void capture_at(uint64_t frame) { capture_frame_ = frame; }
  const vpc::Image& captured() const { return captured_; }
  bool has_captured() const { return captured_.width > 0; }
  void resize(int width, int height);
  void set_integer_scale(bool on);

 private:
  struct Sdl;
  static void open_audio(Sdl& sdl);
  explicit WindowFrontend(std::unique_ptr<Sdl> sdl);
  void present(const vpc::Image& image, bool read_back);
  void present_on_surface(const vpc::Image& image, bool read_back);
  void send_scan_codes(vpc::Machine& machine, const std::vector<uint8_t>& codes,
                       const std::vector<vpc::Key>& keys);
  void send_pending_make(vpc::Machine& machine);
  void set_title(const std::string& state);
  void wait_for_leave(const std::string& program);
  // Alt+Enter and the screenshot keys, which are the window's own; true when it was one.
  bool window_key(const SDL_KeyboardEvent& key, const std::string& program);

  std::unique_ptr<Sdl> sdl_;
  vpc::DisplayCache display_;
  uint64_t capture_frame_ = 0;
  vpc::Image captured_;
  bool dirty_ = true;
  std::string running_;
};

}  // namespace window
