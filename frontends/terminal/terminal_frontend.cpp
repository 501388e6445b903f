// The terminal front end: the machine's screen drawn into the terminal it was started from, the
// terminal's keys typed into the BIOS keyboard buffer.
#include <chrono>
#include <cstdio>
#include <exception>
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
  explicit TerminalFrontend(bool hold)
      : painter_(detect_colour_depth(), Tty::term_name().rfind("linux", 0) != 0), hold_(hold) {}
  ~TerminalFrontend() override {
    tty_.leave();
    // On DOS what a program leaves on the text screen stays above the prompt (the intro's exit
    // line, the generator's closing picture); the alternate screen took it away, so it is
    // written out again. Not while unwinding from an error: the machine may be gone by then.
    if (machine_ && !gone_ && !quitting_ && std::uncaught_exceptions() == 0)
      show_screen_left_behind(*machine_);
  }

  bool start(std::string& error) {
    if (!tty_.enter(error)) return false;
    tty_.size(columns_, rows_);
    return true;
  }

  void retrace(vpc::Machine& m) override {
    machine_ = &m;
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

  // The last state is drawn even when the run was shorter than a frame (a small file typed).
  void ended(vpc::Machine& m) override {
    machine_ = &m;
    draw(m);
    // A run the person ended (Ctrl+\\) or a terminal that went away is over at once.
    if (hold_ && !quitting_ && !gone_ && !m.timeline().power_off_requested()) wait_for_key(m);
  }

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
      m.timeline().request_power_off();
      return;
    }
    const auto took = Clock::now() - begun;
    next_draw_ = begun + std::max<Clock::duration>(kFrameInterval, 2 * took);
  }

  void show_screen_left_behind(const vpc::Machine& m) {
    if (m.vga().graphics() || columns_ < kTextColumns) return;
    Frame last;
    compose(m.vga(), 0, kTextColumns, kTextRows, last);  // frame 0: blinking text in its on phase
    int rows = 0;
    for (int y = 0; y < kTextRows; ++y)
      for (int x = 0; x < kTextColumns; ++x)
        if (last.at(x, y).glyph != U' ' || (last.at(x, y).bg != 0 && last.at(x, y).bg != kDefaultColour))
          rows = y + 1;
    if (rows == 0) return;
    std::string out;
    painter_.append_lines(last, rows, out);
    tty_.write(out);
  }

  void type(vpc::Machine& m, const std::vector<Input>& inputs) {
    for (const Input& in : inputs) {
      if (in.kind == Input::Kind::quit) {
        quitting_ = true;
        m.timeline().request_power_off();
      } else {
        m.keyboard().type_key(in.key);
      }
    }
  }

  void read_keys(vpc::Machine& m) {
    const std::string bytes = tty_.read_available();
    if (!bytes.empty()) type(m, keys_.feed(bytes, now_ms()));
    if (keys_.holding()) type(m, keys_.flush(now_ms()));
  }

  // The last screen stays until a key comes (the key goes nowhere: the run is over); a resize
  // draws it again.
  void wait_for_key(vpc::Machine& m) {
    for (;;) {
      if (!tty_.wait_input(100)) return;  // nobody is left to press it
      if (Tty::take_resized() || Tty::take_resumed()) {
        tty_.size(columns_, rows_);
        painter_.invalidate();
        draw(m);
      }
      if (gone_ || !tty_.read_available().empty()) return;
    }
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
  vpc::Machine* machine_ = nullptr;  // the machine of this run, known from its first frame or its end
  bool gone_ = false;
  bool quitting_ = false;
  bool hold_ = false;
};

}  // namespace

}  // namespace terminal

namespace host {

void register_terminal_frontend() {
  register_frontend({"terminal", [] { return terminal::Tty::available(); },
                     [](const Options& o) -> std::unique_ptr<vpc::Frontend> {
                       auto frontend = std::make_unique<terminal::TerminalFrontend>(o.hold);
                       std::string error;
                       if (!frontend->start(error)) {
                         std::fprintf(stderr, "--video=terminal: %s\n", error.c_str());
                         return nullptr;
                       }
                       return frontend;
                     }});
}

}  // namespace host
