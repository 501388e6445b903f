// Films of a run as a player sees them: what ffprobe reports of the streams, and where the sound
// is in time.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "picture.h"
#include "spawn.h"

namespace {

namespace fs = std::filesystem;

// Gathers the command's standard output whole, zero bytes included, as it carries raw samples and
// pixels as well as text. The exit status is dropped: a command that fails without output gives an
// empty string.
std::string run_and_read(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// The shell looks the tool up without running it; status 0 means that it was found.
bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// ffprobe's account of the streams, every frame counted.
nlohmann::json probe(const fs::path& film) {
  const std::string text = run_and_read("ffprobe -v error -count_frames -print_format json -show_streams -show_format '" +
                                        film.string() + "'");
  // With exceptions off, broken output parses to a discarded value instead of throwing; no output
  // at all gives null.
  return text.empty() ? nlohmann::json() : nlohmann::json::parse(text, nullptr, false);
}

// The pointer leads into `info`, which must outlive it. The first stream of the type is taken, and
// null means there is none, so the tests assert on it before reading.
const nlohmann::json* stream_of(const nlohmann::json& info, const std::string& type) {
  for (const auto& s : info["streams"])
    if (s.value("codec_type", "") == type) return &s;
  return nullptr;
}

// The film's sound as one channel of samples at 44100 Hz, as a player decodes it.
std::vector<int16_t> decoded_sound(const fs::path& film) {
  const std::string raw = run_and_read("ffmpeg -v error -i '" + film.string() + "' -f s16le -ac 1 -ar 44100 -");
  // Two bytes make a sample, and halving leaves out an odd last byte. The plain copy relies on a
  // little-endian host, as s16le is.
  std::vector<int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

// Seconds to the first sample beyond 2000 either way, out of a range of about 32767, so faint
// noise does not count. Sample 4410 gives 0.1 s; -1 means that nothing was loud.
double first_loud(const std::vector<int16_t>& samples) {
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (std::abs(samples[i]) > 2000) return static_cast<double>(i) / 44100.0;
  return -1;
}

// Runs `program` with a terminal as its standard error (and input and output), as in a shell
// window; what it wrote there.
std::string on_terminal(const std::string& program, std::vector<std::string> args) {
  // The name goes in before any pointer is taken: argv points into these strings, and a later
  // insert would move them.
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int master = -1;
  // The child gets the terminal as its standard streams and the parent holds the master side. If
  // execv fails, _exit ends the child at once, so that it does not go on as a second copy of the
  // tests.
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return {};
  if (pid == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::string out;
  char buffer[4096];
  // On Linux a read of the master fails once the child's side is closed, so an error ends the loop
  // as an end of file would. Reading comes before waitpid, since a child that filled the
  // terminal's buffer would block while the parent waited for it.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(master);
  ::waitpid(pid, nullptr, 0);
  return out;
}

// Frame `n` of a film as RGB, decoded by ffmpeg.
tests::Picture film_frame(const fs::path& film, int n, int width, int height) {
  // The backslash keeps the comma inside eq() from being read as the start of another filter.
  // Frames count from 0.
  const std::string raw = run_and_read("ffmpeg -v error -i '" + film.string() + "' -vf 'select=eq(n\\," +
                                       std::to_string(n) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  tests::Picture p;
  // Three bytes make a dot. Another length means that the frame is missing or of another size, and
  // the picture goes back unfilled.
  if (raw.size() != static_cast<std::size_t>(width) * height * 3) return p;
  p.width = width;
  p.height = height;
  p.pixels.resize(raw.size() / 3);
  // Read as unsigned: a signed char of 80h or more would spread its sign over the other channels.
  // The bytes FFh, 80h, 00h become FF8000h.
  const auto* b = reinterpret_cast<const uint8_t*>(raw.data());
  for (std::size_t i = 0; i < p.pixels.size(); ++i)
    p.pixels[i] = static_cast<uint32_t>(b[i * 3] << 16 | b[i * 3 + 1] << 8 | b[i * 3 + 2]);
  return p;
}

// The text must hold a slash: 125875/1796 gives 70.0863.
double as_rate(const std::string& fraction) {
  const auto slash = fraction.find('/');
  return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

// Gives each test an empty folder of its own, named after the process and the test so that tests
// running side by side do not share films.
class Films : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("ffprobe") || !have("ffmpeg")) GTEST_SKIP() << "ffprobe and ffmpeg (Debian ffmpeg) are not installed";
    dir_ = fs::temp_directory_path() / ("films-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // googletest calls this after a skip too; dir_ is then still empty and nothing is removed.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(Films, EveryFrameAtTheVgaRateInOneFourThreeSizeWithSound) {
  struct Case {
    const char* file;
    const char* video;
    const char* audio;
  };
  for (const Case& c : {Case{"intro.mkv", "ffv1", "flac"}, Case{"intro.mp4", "h264", "aac"}}) {
    SCOPED_TRACE(c.file);
    const fs::path film = dir_ / c.file;
    const tests::Spawned r =
        tests::spawn(LOADER_BIN, {"--video=none", "--stop=140frames", "--record=" + film.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json info = probe(film);
    const nlohmann::json* video = stream_of(info, "video");
    const nlohmann::json* audio = stream_of(info, "audio");
    ASSERT_TRUE(video && audio) << info.dump();
    EXPECT_EQ((*video)["codec_name"], c.video);
    EXPECT_EQ((*audio)["codec_name"], c.audio);
    // ffprobe gives this count as text, so it is compared with a string.
    EXPECT_EQ((*video)["nb_read_frames"], "140");
    EXPECT_EQ((*video)["width"], 960);
    EXPECT_EQ((*video)["height"], 720);
    EXPECT_EQ((*video)["display_aspect_ratio"], "4:3");
    // MP4 keeps the exact fraction; Matroska counts in nanoseconds, which ffprobe rounds.
    if (std::string(c.file).ends_with(".mp4")) {
      EXPECT_EQ((*video)["r_frame_rate"], "125875/1796");
    }
    EXPECT_NEAR(as_rate((*video)["r_frame_rate"]), 70.0863, 0.0005);
    EXPECT_EQ((*audio)["sample_rate"], "44100");
    // 140 frames last 1.9975 s. The margin is a little over two frames, and more than one AAC
    // block of 1024 samples, 23 ms.
    EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 140 / 70.0863, 0.03);
  }
}

TEST_F(Films, AModeOfAnotherRefreshKeepsTheFilmsRateAndLength) {
  // MOV AX,0012h; INT 10h; STI; HLT; JMP to the HLT: two seconds of a 60 Hz mode.
  static constexpr unsigned char kMode12[] = {0xB8, 0x12, 0x00, 0xCD, 0x10, 0xFB, 0xF4, 0xEB, 0xFD};
  // The temporary stream closes at the end of the statement, so the program is whole on disk
  // before the run reads it.
  std::ofstream(dir_ / "MODE12.COM", std::ios::binary).write(reinterpret_cast<const char*>(kMode12), sizeof kMode12);
  const fs::path film = dir_ / "mode12.mkv";
  ASSERT_EQ(tests::spawn(COMMAND_BIN, {"--video=none", "--stop=2s", "--dir=" + dir_.string(),
                                       "--record=" + film.string(), "/c", "MODE12.COM"})
                .status,
            0);
  const nlohmann::json info = probe(film);
  const nlohmann::json* video = stream_of(info, "video");
  ASSERT_TRUE(video) << info.dump();
  // Two seconds make about 140 frames at the film's rate but only 120 at 60 Hz, so the count tells
  // which rate was kept.
  EXPECT_NEAR(std::stod((*video)["nb_read_frames"].get<std::string>()), 2 * 70.0863, 1.0);
  EXPECT_EQ((*video)["width"], 960);
  EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 2.0, 0.03);
}

TEST_F(Films, ARunOverBeforeItsFirstFrameGivesAFilmOfWhatItShowed) {
  const fs::path film = dir_ / "short.mkv";
  tests::spawn(COMMAND_BIN, {"--video=none", "--dir=" + dir_.string(), "--record=" + film.string(), "/c", "ver"});
  const nlohmann::json info = probe(film);
  const nlohmann::json* video = stream_of(info, "video");
  ASSERT_TRUE(video) << info.dump();
  // The film must hold exactly one frame, not none, though the command ends before one is due.
  EXPECT_EQ((*video)["nb_read_frames"], "1");
}

TEST_F(Films, TheLosslessFilmHoldsEveryFrameAsTheMonitorShowedItInOneSize) {
  // The intro starts on the text screen of the DOS prompt and goes to mode 13h: frame n of the
  // film is the screenshot of a run stopped at n + 1 frames, each dot repeated to fill 960 x 720.
  const fs::path film = dir_ / "intro.mkv";
  ASSERT_EQ(tests::spawn(LOADER_BIN, {"--video=none", "--stop=140frames", "--record=" + film.string()}).status, 0);
  // The first and the last frame, so that both screen modes are compared.
  for (int n : {0, 139}) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const fs::path shot = dir_ / ("shot" + std::to_string(n) + ".png");
    ASSERT_EQ(tests::spawn(LOADER_BIN, {"--video=none", "--stop=" + std::to_string(n + 1) + "frames",
                                        "--screenshot=" + shot.string()}).status, 0);
    tests::Picture screen;
    ASSERT_TRUE(tests::load_png(shot.string(), screen));
    // 720 dots is the text screen and 320 is mode 13h; a change in when the intro switches shows
    // here first.
    EXPECT_EQ(screen.width, n == 0 ? 720 : 320);
    const tests::Picture frame = film_frame(film, n, 960, 720);
    ASSERT_EQ(frame.width, 960);
    // Whole division finds the screenshot's dot for each film dot. At 320 wide, x from 0 to 2
    // gives column 0 and 959 gives 319; at 720 wide, x from 0 to 3 gives 0, 0, 1, 2. Wrong dots
    // are counted, so a bad frame gives one failure and not up to 691200.
    int wrong = 0;
    for (int y = 0; y < 720; ++y)
      for (int x = 0; x < 960; ++x)
        wrong += frame.at(x, y) != screen.at(x * screen.width / 960, y * screen.height / 720);
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(Films, TheSpeakerIsHeardWhenTheMachinePlayedIt) {
  // The beep comes after 4000 characters of console output; the trace says when.
  std::ofstream(dir_ / "BEEP.TXT", std::ios::binary) << std::string(4000, 'x') << '\a';
  for (const char* file : {"beep.mkv", "beep.mp4"}) {
    SCOPED_TRACE(file);
    const fs::path film = dir_ / file, trace = dir_ / "trace.jsonl";
    const tests::Spawned r = tests::spawn(COMMAND_BIN, {"--video=none", "--dir=" + dir_.string(), "--record=" + film.string(),
                                                        "--trace=" + trace.string(), "/c", "type", "BEEP.TXT"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Stays -1 if the trace never turns the speaker on, and the check after the loop then fails.
    double on_ms = -1;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
      const auto e = nlohmann::json::parse(line, nullptr, false);
      if (e.value("event", "") == "speaker" && e.value("on", false)) {
        on_ms = e["t_ms"];
        break;
      }
    }
    // A late beep is needed for the comparison to mean something: near zero, sound put at the
    // start of the film would pass too.
    ASSERT_GT(on_ms, 50.0) << "the beep should come well after the start";
    const double heard = first_loud(decoded_sound(film));
    // 3 ms is about 132 samples. A silent film gives -1000 here and fails as well.
    EXPECT_NEAR(heard * 1000, on_ms, 3.0);
  }
}

TEST_F(Films, AHeadlessRecordingShowsItsProgressOnATerminalOnly) {
  const fs::path film = dir_ / "intro.mp4";
  const std::vector<std::string> args = {"--video=none", "--stop=2s", "--record=" + film.string()};
  const std::string shown = on_terminal(LOADER_BIN, args);
  // The line for 0.0 s must be there, so progress shows from the start of the run and not only
  // after a while.
  EXPECT_NE(shown.find("recording: 0.0 s of 2.0 s"), std::string::npos) << shown;
  // The line is taken away at the end, and the terminal left as it was.
  EXPECT_TRUE(shown.ends_with("\r\033[K")) << shown;
  EXPECT_TRUE(fs::exists(film));
  // The same arguments again, now with standard error caught by spawn: the run must succeed and
  // write nothing there.
  const tests::Spawned piped = tests::spawn(LOADER_BIN, args);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
}

TEST_F(Films, AFilmThatCannotBeWrittenFailsTheRunAndLeavesNothing) {
  struct Case {
    const char* name;
    std::string path;
    std::string shell;  // run through sh with this first
  };
  const Case cases[] = {
      {"a folder that does not exist", (dir_ / "no" / "film.mkv").string(), ""},
      {"a format that is not a film", (dir_ / "film.avi").string(), ""},
      // A disk that fills up during the run: the write fails part way.
      {"a disk that fills up", (dir_ / "full.mkv").string(), "trap '' XFSZ; ulimit -f 256; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--video=none", "--stop=3s", "--record=" + c.path};
    // Ignoring XFSZ lasts across exec, so a write past the size limit returns an error instead of
    // killing the run by a signal. exec puts the loader in the shell's place, so the status is the
    // loader's own.
    tests::Spawned r = c.shell.empty()
                           ? tests::spawn(LOADER_BIN, args)
                           : tests::spawn("/bin/sh", [&] {
                               // After -c and its script, sh takes the next argument as $0 and the
                               // rest as $@. The loader's path is thus $0, and the quotes pass
                               // each option on unsplit.
                               std::vector<std::string> a = {"-c", c.shell + "exec \"$0\" \"$@\"", LOADER_BIN};
                               a.insert(a.end(), args.begin(), args.end());
                               return a;
                             }());
    EXPECT_EQ(r.status, 2);
    // The message must name the option at fault.
    EXPECT_NE(r.err.find("--record"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(c.path));
    // Looks at the whole folder, so a partial film under another name is caught too. Nothing else
    // is written there by this test, and the cases share the folder, so what one leaves is
    // reported again by the next.
    for (const auto& entry : fs::directory_iterator(dir_)) ADD_FAILURE() << "left behind: " << entry.path();
  }
}

}  // namespace
