// The terminal front end: the machine's screen drawn into the terminal it was started from, the
// terminal's keys typed into the BIOS keyboard buffer.
#include <chrono>
#include <cstdio>
#include <memory>

#include "frontends/host.h"
#include "frontends/terminal/key_decoder.h"
#include "frontends/terminal/painter.h"
#include "frontends/terminal/screen.h"
#include "frontends/terminal/tty.h"

namespace terminal {

namespace {

using Clock = std::chrono::steady_clock;

// Frames go out at most this often, and less often when the terminal (or the line to it) takes
// longer to swallow them: a frame waits for twice as long as the last one took to write.
constexpr auto kFrameInterval = std::chrono::microseconds(1'000'000 / 60);

class TerminalFrontend final : public vpc::Frontend {
 public:
  TerminalFrontend() : painter_(detect_colour_depth(), Tty::term_name().rfind("linux", 0) != 0) {}
  ~TerminalFrontend() override { tty_.leave(); }

  bool start(std::string& error) {
    if (!tty_.enter(error)) return false;
    tty_.size(columns_, rows_);
    return true;
  }

  void retrace(vpc::Machine& m) override {
    if (Clock::now() >= next_draw_) draw(m);
  }

  void pump(vpc::Machine& m) override {
    if (Tty::take_resumed()) {
      painter_.invalidate();
      next_draw_ = {};
    }
    if (Tty::take_resized()) {
      tty_.size(columns_, rows_);
      painter_.invalidate();
      next_draw_ = {};
    }
    read_keys(m);
    if (frame_.too_small && !quitting_) wait_for_room(m);
  }

  bool live_input() const override { return true; }

 private:
  static int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  }

  void draw(vpc::Machine& m) {
    if (gone_) return;
    compose(m.vga(), m.frames(), columns_, rows_, frame_);
    out_.clear();
    painter_.paint(frame_, out_);
    const auto begun = Clock::now();
    if (!out_.empty() && !tty_.write(out_)) {
      // The terminal has gone away: nobody is left to see or type.
      gone_ = true;
      m.request_power_off();
      return;
    }
    const auto took = Clock::now() - begun;
    next_draw_ = begun + std::max<Clock::duration>(kFrameInterval, 2 * took);
  }

  void type(vpc::Machine& m, const std::vector<Input>& inputs) {
    for (const Input& in : inputs) {
      if (in.kind == Input::Kind::quit) {
        quitting_ = true;
        m.request_power_off();
      } else {
        m.type_key(in.key);
      }
    }
  }

  void read_keys(vpc::Machine& m) {
    const std::string bytes = tty_.read_available();
    if (!bytes.empty()) type(m, keys_.feed(bytes, now_ms()));
    if (keys_.holding()) type(m, keys_.flush(now_ms()));
  }

  // The text screen does not fit: the notice stays up and the machine waits, with time held,
  // until the terminal is large enough again (or the user ends the run).
  void wait_for_room(vpc::Machine& m) {
    while (frame_.too_small && !quitting_ && !gone_) {
      draw(m);
      tty_.wait_input(100);
      if (Tty::take_resized() || Tty::take_resumed()) {
        tty_.size(columns_, rows_);
        painter_.invalidate();
      }
      read_keys(m);
      compose(m.vga(), m.frames(), columns_, rows_, frame_);
    }
    next_draw_ = {};
  }

  Tty tty_;
  Painter painter_;
  KeyDecoder keys_;
  Frame frame_;
  std::string out_;
  int columns_ = 80, rows_ = 25;
  Clock::time_point next_draw_{};
  bool gone_ = false;
  bool quitting_ = false;
};

}  // namespace

}  // namespace terminal

namespace host {

void register_terminal_frontend() {
  register_frontend({"terminal", [] { return terminal::Tty::available(); },
                     [](const Options&) -> std::unique_ptr<vpc::Frontend> {
                       auto frontend = std::make_unique<terminal::TerminalFrontend>();
                       std::string error;
                       if (!frontend->start(error)) {
                         std::fprintf(stderr, "--video=terminal: %s\n", error.c_str());
                         return nullptr;
                       }
                       return frontend;
                     }});
}

}  // namespace host
