// The programs in a real window (under a virtual X server in CI): what the window shows, read
// back from it with the scaling undone, is what a headless run draws at the same frame.
#include "frontends/window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontends/host.h"
#include "frontends/window/graphics_card.h"
#include "platform/pc.h"
#include "platform/testing.h"

// The session bus library keeps an allocation for the life of the process; SDL asks it for the
// screen saver and input method services. (Read only by the leak checker of sanitized builds.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using vpc::testing::TempDir;

bool have_display() { return window::display_available(); }

#define REQUIRE_DISPLAY()                                                         \
  if (!have_display())                                                            \
  GTEST_SKIP() << "no display: these tests run under xvfb-run, which is missing " \
                  "here (install xvfb)"

// The headless side: what --screenshot draws, taken at one retrace.
class Recorder : public vpc::Frontend {
 public:
  explicit Recorder(uint64_t frame) : frame_(frame) {}
  void retrace(vpc::Machine& m) override {
    if (m.frames() == frame_) vpc::render_display(m.vga(), m.frames(), image);
  }
  vpc::Image image;

 private:
  uint64_t frame_;
};

// Hands the window host events at chosen frames, as a person at the keyboard would.
class Person : public vpc::Frontend {
 public:
  explicit Person(window::WindowFrontend& w) : w_(w) {}
  void retrace(vpc::Machine& m) override { w_.retrace(m); }
  void pump(vpc::Machine& m) override {
    for (auto& [frame, event] : events_)
      if (frame == m.frames()) SDL_PushEvent(&event);
    w_.pump(m);
  }
  bool live_input() const override { return true; }
  void at(uint64_t frame, SDL_Event e) { events_.emplace_back(frame, e); }
  void key(uint64_t frame, SDL_Scancode key, uint16_t mod = 0, const char* text = nullptr) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = key;
    e.key.keysym.sym = SDL_GetKeyFromScancode(key);
    e.key.keysym.mod = mod;
    e.key.state = SDL_PRESSED;
    at(frame, e);
    if (text) {
      SDL_Event t{};
      t.type = SDL_TEXTINPUT;
      SDL_strlcpy(t.text.text, text, sizeof t.text.text);
      at(frame, t);
    }
    SDL_Event up = e;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    at(frame, up);
  }

 private:
  window::WindowFrontend& w_;
  std::vector<std::pair<uint64_t, SDL_Event>> events_;
};

// `as_named` false: the window chooses how it draws as a user's run does, with no renderer named.
std::unique_ptr<window::WindowFrontend> open_window(int width, int height, bool integer, bool hold = false,
                                                    bool as_named = true) {
  // Drawing on the processor, as without a graphics card: no OpenGL driver is loaded into the
  // test, whose leaks a sanitized build could not tell from ours.
  if (as_named) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  window::WindowOptions o;
  o.width = width;
  o.height = height;
  o.integer_scale = integer;
  o.hold = hold;
  o.audio = false;
  std::string error;
  auto w = window::WindowFrontend::open(o, error);
  EXPECT_TRUE(w) << error;
  return w;
}

// A host slower than the monitor: each look at the clock finds a refresh and more gone by, so the
// window presents every frame that changes the screen.
class SlowHostClock : public vpc::WallClock {
 public:
  TimePoint now() override { return t_ += std::chrono::milliseconds(20); }
  void sleep_until(TimePoint t) override { t_ = std::max(t_, t); }

 private:
  TimePoint t_{std::chrono::hours(1)};
};

vpc::MachineConfig config_for(const std::vector<vpc::ProgramEntry>& programs, const std::string& dir,
                              const std::string& keys, vpc::Nanos stop_at, vpc::Frontend* frontend,
                              vpc::WallClock* wall_clock = nullptr) {
  vpc::MachineConfig c;
  c.programs = programs;
  c.dir = dir;
  c.stop_at = stop_at;
  c.frontend = frontend;
  if (wall_clock) c.wall_clock = wall_clock;
  std::string error;
  auto items = vpc::parse_key_script(keys, error);
  EXPECT_TRUE(items) << error;
  if (items) c.keys = *items;
  return c;
}

// ---- small programs of the tests' own -------------------------------------------------------

// A text screen with a blinking word and the cursor, then every key until Esc, each noted in
// `keys_read`.
int keys_main(std::vector<uint16_t>& keys_read) {
  pc::console_startup(true);
  pc::direct_set_colour(0x8E);
  pc::direct_write("blinking");
  pc::direct_set_colour(0x0F);
  pc::direct_goto(1, 3);
  pc::direct_write("type: ");
  keys_read.clear();
  for (;;) {
    const uint16_t k = pc::bios_read_key();
    keys_read.push_back(k);
    if ((k & 0xFF) == 0x1B) return 0;
  }
}

// Writes half an application file, waits for a key, then finishes it.
int half_file_main(std::string_view) {
  const int h = pc::dos_create("TEST.APP");
  if (h < 0) return 1;
  pc::dos_write(h, "Name: ", 6);
  pc::bios_read_key();
  pc::dos_write(h, "someone\r\n", 9);
  pc::dos_close(h);
  return 0;
}

std::vector<vpc::ProgramEntry> all_programs(std::vector<uint16_t>* keys_read = nullptr) {
  auto programs = host::program_table();
  programs.push_back({"KEYS.EXE",
                      [keys_read](std::string_view) {
                        std::vector<uint16_t> unseen;
                        return keys_main(keys_read ? *keys_read : unseen);
                      },
                      0x100});
  programs.push_back({"HALF.EXE", &half_file_main, 0x100});
  return programs;
}

// ---- the tests ------------------------------------------------------------------------------

struct Sample {
  const char* program;
  const char* keys;
  uint64_t frame;              // the retrace whose picture is compared
  const char* file = nullptr;  // a DOS program put in the folder
};

// The window's run reads `wall_clock`, or the host's own when none is given.
void expect_window_matches_headless(const Sample& s, int width, int height, bool integer, bool exact = true,
                                    vpc::WallClock* wall_clock = nullptr) {
  SCOPED_TRACE(std::string(s.program) + " at frame " + std::to_string(s.frame) + " in " +
               std::to_string(width) + "x" + std::to_string(height) + (wall_clock ? " on a slow host" : ""));
  TempDir dir;
  if (s.file) std::filesystem::copy_file(s.file, dir.path() / std::filesystem::path(s.file).filename());
  const auto programs = all_programs();
  // The run stops at the retrace that completes frame s.frame (the one at retrace_start(k) is the
  // machine's frame k + 1), as --stop=Nframes does: the captured frame is the last one, so it is
  // what the window keeps on screen whichever frames before it the host's speed let it present.
  const vpc::Nanos stop = vpc::retrace_start(s.frame - 1);

  Recorder recorder(s.frame);
  vpc::Machine headless(config_for(programs, dir.str(), s.keys, stop, &recorder));
  headless.run(s.program);
  ASSERT_GT(recorder.image.width, 0) << "the headless run ended before frame " << s.frame;

  auto w = open_window(width, height, integer);
  ASSERT_TRUE(w);
  w->capture_at(s.frame);
  vpc::Machine windowed(config_for(programs, dir.str(), s.keys, stop, w.get(), wall_clock));
  windowed.run(s.program);
  ASSERT_TRUE(w->has_captured());
  EXPECT_EQ(w->shown().pixels, recorder.image.pixels);
  ASSERT_EQ(w->captured().width, recorder.image.width);
  ASSERT_EQ(w->captured().height, recorder.image.height);
  const vpc::Image& want = recorder.image;
  const vpc::Image& got = w->captured();
  std::size_t differ = 0, strange = 0;
  for (int y = 0; y < want.height; ++y) {
    for (int x = 0; x < want.width; ++x) {
      const uint32_t p = got.pixels[static_cast<std::size_t>(y * want.width + x)];
      if (p == want.pixels[static_cast<std::size_t>(y * want.width + x)]) continue;
      ++differ;
      // Smooth scaling may blend a pixel with a neighbour, never bring in a colour from elsewhere.
      bool within = true;
      for (int shift = 0; shift < 24; shift += 8) {
        int lo = 255, hi = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = std::clamp(x + dx, 0, want.width - 1), ny = std::clamp(y + dy, 0, want.height - 1);
            const int c =
                static_cast<int>(want.pixels[static_cast<std::size_t>(ny * want.width + nx)] >> shift) & 0xFF;
            lo = std::min(lo, c);
            hi = std::max(hi, c);
          }
        const int c = static_cast<int>(p >> shift) & 0xFF;
        within &= c >= lo - 1 && c <= hi + 1;
      }
      strange += !within;
    }
  }
  if (exact) {
    EXPECT_EQ(differ, 0u) << "pixels that differ between the window and the headless run";
  }
  EXPECT_EQ(strange, 0u) << "pixels whose colour is not from their neighbourhood";
  EXPECT_LT(differ, want.pixels.size() / 100);
  if (::testing::Test::HasFailure()) {
    // Both pictures beside the test, to look at.
    const std::string stem = std::string(s.program) + "-" + std::to_string(s.frame);
    std::string error;
    host::write_png(stem + "-HEADLESS.png", recorder.image, error);
    host::write_png(stem + "-SHOWN.png", w->shown(), error);
    host::write_png(stem + "-WINDOW.png", w->captured(), error);
  }
}

// Each program, taking its scripted keys, in a window where every pixel is a whole block: the
// 720x400 text screen at 2x2, mode 13h at 3x4. On a host slower than the monitor, where every
// frame is presented, the window shows the same.
TEST(Window, EachProgramShowsWhatTheHeadlessRunDraws) {
  REQUIRE_DISPLAY();
  const Sample samples[] = {
      {"LOADER.EXE", "wait:10s", 40},
      {"LOADER.EXE", "wait:10s", 400},
      {"PACKMENU.EXE", "wait:1500ms space wait:10s", 260},
      {"APPGEN.EXE", "wait:800ms space wait:10s", 150},
      {"KEYS.EXE", "'abc' wait:10s", 20},
  };
  for (const Sample& s : samples) expect_window_matches_headless(s, 1440, 800, true);
  SlowHostClock slow_host;
  for (const Sample& s : samples) expect_window_matches_headless(s, 1440, 800, true, true, &slow_host);
}

// A DOS program of the pack's own, started from the menu's VGA list, runs on the processor: its
// mode 13h stripes and white frame in the window as in the headless run.
TEST(Window, TheMenuRunsADosProgramFromTheVgaList) {
  REQUIRE_DISPLAY();
  const Sample s{"PACKMENU.EXE", "wait:1500ms down space wait:2s enter wait:10s", 300, GUEST_PICTURE};
  expect_window_matches_headless(s, 960, 800, true);
  // What the window showed is the program's picture, not the list: 320x200, the frame white, the
  // stripes in the default palette's colours 32 and up.
  TempDir dir;
  std::filesystem::copy_file(s.file, dir.path() / "GUESTPIC.EXE");
  Recorder recorder(s.frame);
  vpc::Machine m(config_for(all_programs(), dir.str(), s.keys, vpc::retrace_start(s.frame), &recorder));
  m.run(s.program);
  ASSERT_EQ(recorder.image.width, 320);
  ASSERT_EQ(recorder.image.height, 200);
  const auto at = [&](int x, int y) {
    return recorder.image.pixels[static_cast<std::size_t>(y * 320 + x)] & 0xFFFFFF;
  };
  EXPECT_EQ(at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(at(319, 100), 0xFFFFFFu);
  EXPECT_EQ(at(160, 4), 0x0000FFu);    // colour 32: blue
  EXPECT_EQ(at(160, 68), 0xFF0000u);   // colour 40: red
  EXPECT_NE(at(160, 4), at(160, 12));  // the next stripe
}

// The libraries loaded into this process whose file names hold one of `parts`.
std::vector<std::string> loaded_libraries(std::initializer_list<const char*> parts) {
  struct Search {
    std::initializer_list<const char*> parts;
    std::vector<std::string> found;
  } search{parts, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        for (const char* part : s->parts)
          if (name.find(part) != std::string::npos) s->found.push_back(name);
        return 0;
      },
      &search);
  return search.found;
}

// Without a graphics card, as under a virtual X server, OpenGL would draw on the processor: the
// window draws into its own pixels and never loads the OpenGL driver (Mesa's, with LLVM, some
// 50 MB), and shows the same picture.
TEST(Window, WithoutAGraphicsCardNoOpenGlDriverIsLoaded) {
  REQUIRE_DISPLAY();
  if (window::graphics_card_present()) GTEST_SKIP() << "this machine has a graphics card";
  const uint64_t frame = 40;
  Recorder recorder(frame);
  TempDir dir;
  vpc::Machine headless(
      config_for(all_programs(), dir.str(), "wait:10s", vpc::retrace_start(frame - 1), &recorder));
  headless.run("LOADER.EXE");
  auto w = open_window(1440, 800, true, false, false);
  ASSERT_TRUE(w);
  w->capture_at(frame);
  vpc::Machine windowed(
      config_for(all_programs(), dir.str(), "wait:10s", vpc::retrace_start(frame - 1), w.get()));
  windowed.run("LOADER.EXE");
  ASSERT_TRUE(w->has_captured());
  EXPECT_EQ(w->captured().pixels, recorder.image.pixels);
  EXPECT_EQ(loaded_libraries({"libGL", "libEGL", "libLLVM", "_dri.so", "libgallium"}),
            std::vector<std::string>{});
}

TEST(Window, PlainScalingKeepsThePictureWithinItsOwnPixels) {
  REQUIRE_DISPLAY();
  // At 960x720 the text screen is scaled by 4/3 and 9/5 and mode 13h by 3 and 3.6: the pixels
  // keep their colours, and only where two meet may the one under a centre be a blend of both.
  expect_window_matches_headless({"KEYS.EXE", "'abc' wait:10s", 20}, 960, 720, false, false);
  expect_window_matches_headless({"LOADER.EXE", "wait:10s", 400}, 960, 720, false, false);
}

TEST(Window, HostKeysReachTheProgramAsBiosCodes) {
  REQUIRE_DISPLAY();
  TempDir dir;
  auto w = open_window(720, 540, false);
  ASSERT_TRUE(w);
  Person person(*w);
  person.key(3, SDL_SCANCODE_H, KMOD_LSHIFT, "H");
  person.key(4, SDL_SCANCODE_I, 0, "i");
  person.key(5, SDL_SCANCODE_PAGEDOWN);
  person.key(6, SDL_SCANCODE_Z, KMOD_LCTRL);
  person.key(7, SDL_SCANCODE_F1);
  person.key(8, SDL_SCANCODE_RETURN);
  person.key(9, SDL_SCANCODE_ESCAPE);
  std::vector<uint16_t> keys_read;
  vpc::Machine m(config_for(all_programs(&keys_read), dir.str(), "", vpc::retrace_start(200), &person));
  const vpc::RunResult r = m.run("KEYS.EXE");
  EXPECT_EQ(r.ended, vpc::Ended::exit);
  EXPECT_EQ(keys_read, (std::vector<uint16_t>{0x2348, 0x1769, 0x5100, 0x2C1A, 0x3B00, 0x1C0D, 0x011B}));
}

// A program that reads the keyboard itself, as a game does: its own INT 9 notes each scan code
// with the frame it came in, and hands the key on to the BIOS.
std::vector<std::pair<uint64_t, int>> g_scan_codes;
pc::Vector g_bios_keyboard;
void noting_keyboard(void*) {
  g_scan_codes.emplace_back(vpc::current_machine().frames(), pc::inb(0x60));
  pc::call_vector(g_bios_keyboard);
}
int scan_codes_main(std::string_view) {
  g_scan_codes.clear();
  g_bios_keyboard = pc::dos_get_vector(0x09);
  pc::dos_set_vector(0x09, &noting_keyboard);
  pc::busy_loop(150'000);
  pc::dos_set_vector(0x09, g_bios_keyboard);
  return 0;
}

TEST(Window, KeysGoDownAndComeUpAsTheyDoOnTheHost) {
  REQUIRE_DISPLAY();
  TempDir dir;
  auto w = open_window(720, 540, false);
  ASSERT_TRUE(w);
  Person person(*w);
  const auto event = [](uint32_t type, SDL_Scancode key, uint16_t mod) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = key;
    e.key.keysym.sym = SDL_GetKeyFromScancode(key);
    e.key.keysym.mod = mod;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
  };
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "H", sizeof text.text.text);
  person.at(3, event(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT));
  person.at(4, event(SDL_KEYDOWN, SDL_SCANCODE_H, KMOD_LSHIFT));
  person.at(4, text);
  person.at(6, event(SDL_KEYUP, SDL_SCANCODE_H, KMOD_LSHIFT));
  person.at(7, event(SDL_KEYUP, SDL_SCANCODE_LSHIFT, 0));
  person.at(8, event(SDL_KEYDOWN, SDL_SCANCODE_UP, 0));
  person.at(9, event(SDL_KEYUP, SDL_SCANCODE_UP, 0));
  vpc::Machine m(config_for({{"SCAN.EXE", &scan_codes_main}}, dir.str(), "", vpc::kNever, &person));
  m.run("SCAN.EXE");
  EXPECT_EQ(g_scan_codes,
            (std::vector<std::pair<uint64_t, int>>{
                {3, 0x2A}, {4, 0x23}, {6, 0xA3}, {7, 0xAA}, {8, 0xE0}, {8, 0x48}, {9, 0xE0}, {9, 0xC8}}));
  std::vector<vpc::Key> keys(m.key_buffer().keys().begin(), m.key_buffer().keys().end());
  EXPECT_EQ(keys, (std::vector<vpc::Key>{{'H', 0x23}, {0x00, 0x48}}));
}

TEST(Window, ClosingTheWindowPowersOffAndDropsTheFileBeingWritten) {
  REQUIRE_DISPLAY();
  TempDir dir;
  auto w = open_window(640, 480, false);
  ASSERT_TRUE(w);
  Person person(*w);
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  person.at(10, close);
  vpc::Machine m(config_for(all_programs(), dir.str(), "", vpc::kNever, &person));
  const vpc::RunResult r = m.run("HALF.EXE");
  EXPECT_EQ(r.ended, vpc::Ended::power_off);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "TEST.APP"));
  EXPECT_LT(m.frames(), 20u);
}

TEST(Window, ScreenshotKeySavesTheSamePngAsTheScreenshotOption) {
  REQUIRE_DISPLAY();
  TempDir dir, shots;
  std::vector<uint16_t> keys_read;
  const auto programs = all_programs(&keys_read);
  const uint64_t frame = 30;
  const std::string keys = "wait:10s";

  Recorder recorder(frame);
  vpc::Machine headless(config_for(programs, dir.str(), keys, vpc::retrace_start(frame), &recorder));
  headless.run("KEYS.EXE");
  ASSERT_GT(recorder.image.width, 0);
  std::string error;
  const auto expected_path = (shots.path() / "expected.png").string();
  ASSERT_TRUE(host::write_png(expected_path, recorder.image, error)) << error;

  auto w = open_window(960, 720, false);
  ASSERT_TRUE(w);
  w->capture_at(frame);  // shown at that frame whatever the pacing
  Person person(*w);
  person.key(frame, SDL_SCANCODE_F12);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(shots.path());
  vpc::Machine windowed(config_for(programs, dir.str(), keys, vpc::retrace_start(frame), &person));
  windowed.run("KEYS.EXE");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(shots.read("keys-0001.png"), shots.read("expected.png"));
  EXPECT_TRUE(keys_read.empty()) << "the screenshot key is the host's, not the program's";
}

SDL_Event key_down(SDL_Scancode key, uint16_t mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = key;
  e.key.keysym.sym = SDL_GetKeyFromScancode(key);
  e.key.keysym.mod = mod;
  e.key.state = SDL_PRESSED;
  return e;
}

int queued_key_downs() {
  SDL_PumpEvents();
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
}

// Ctrl+F9 ends a run whose program never ends and takes every key (Esc and Ctrl+C included).
TEST(Window, EndKeyPowersOffAndNeverReachesTheProgram) {
  REQUIRE_DISPLAY();
  TempDir dir;
  std::vector<uint16_t> keys_read;
  auto w = open_window(640, 480, false);
  ASSERT_TRUE(w);
  Person person(*w);
  person.at(10, key_down(SDL_SCANCODE_F9, KMOD_LCTRL));
  vpc::Machine m(config_for(all_programs(&keys_read), dir.str(), "", vpc::kNever, &person));
  const vpc::RunResult r = m.run("KEYS.EXE");
  EXPECT_EQ(r.ended, vpc::Ended::power_off);
  EXPECT_LT(m.frames(), 20u);
  EXPECT_TRUE(keys_read.empty()) << "the end key is the host's, not the program's";
}

// A run that ends by itself keeps its last screen in the window until a key that is not a lone
// modifier; without hold the window lets go at once and takes no event.
TEST(Window, HeldRunKeepsItsLastScreenUntilAKey) {
  REQUIRE_DISPLAY();
  for (const bool hold : {true, false}) {
    SCOPED_TRACE(hold ? "--hold" : "--no-hold");
    TempDir dir;
    auto w = open_window(720, 400, true, hold);
    ASSERT_TRUE(w);
    vpc::Machine m(config_for(all_programs(), dir.str(), "'abc' esc", vpc::kNever, w.get()));
    const vpc::RunResult r = m.run("KEYS.EXE");
    ASSERT_EQ(r.ended, vpc::Ended::exit);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    for (SDL_Event e : {exposed, key_down(SDL_SCANCODE_LSHIFT), key_down(SDL_SCANCODE_F12),
                        key_down(SDL_SCANCODE_A), key_down(SDL_SCANCODE_B)})
      SDL_PushEvent(&e);
    TempDir shots;
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(shots.path());
    w->ended(m);
    std::filesystem::current_path(cwd);
    // Held: the shift, the screenshot key and A were taken, B is still there; not held: nothing
    // was taken.
    EXPECT_EQ(queued_key_downs(), hold ? 1 : 4);
    EXPECT_EQ(std::filesystem::exists(shots.path() / "keys-0001.png"), hold)
        << "the screenshot key saves the screen held, and does not end the hold";
    vpc::Image last;
    vpc::render_display(m.vga(), m.frames(), last);
    EXPECT_EQ(w->shown().pixels, last.pixels) << "the window shows the screen the run left";
  }
}

}  // namespace
