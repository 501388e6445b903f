// scripts/release.sh over the example pack: the folder and archives it hands out, and the
// example's own logo, texts and song as the released programs show and play them.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = ARTPACK_SOURCE_DIR;
const fs::path kOut = RELEASE_OUT_DIR;
const fs::path kBuilds = RELEASE_BUILDS_DIR;  // where release.sh builds each pack

// A file that cannot be opened reads as an empty string, which run() then turns into a value that
// is not an object.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a shell command line made of the test's own paths; returns its exit status and output.
int shell(const std::string& command, std::string* output = nullptr) {
  // Each call overwrites this one log, so the output has to be read before the next command runs.
  // The folder kOut must exist by then, or the shell cannot open the log and the command does not
  // run.
  const fs::path log = kOut / "command.log";
  const int status = std::system((command + " >" + log.string() + " 2>&1").c_str());
  if (output) *output = read(log);
  // A shell ended by a signal has no exit status and gives -1, which matches none of the statuses
  // the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

class Release : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::create_directories(kOut);
    setenv("ARTPACK_PACK_BUILDS", kBuilds.c_str(), 1);
    // An earlier layout with other content left its art in the build's pack folder.
    fs::create_directories(kBuilds / "nocturn" / "demo");
    std::ofstream(kBuilds / "nocturn" / "demo" / "CASTLE.ANS") << "another pack's art\x1a";
    std::string log;
    status_ =
        shell((kSource / "scripts/release.sh").string() + " " + (kSource / "examples/nocturn").string() +
                  " --no-web --no-setup --out=" + kOut.string(),
              &log);
    if (status_ != 0) std::fprintf(stderr, "%s\n", log.c_str());
    // The people who get the pack see what the archive holds, not the build's folder.
    fs::remove_all(kOut / "unpacked");
    fs::create_directories(kOut / "unpacked");
    shell("tar -xzf " + (kOut / "nocturn.tar.gz").string() + " -C " + (kOut / "unpacked").string());
  }
  void SetUp() override { ASSERT_EQ(status_, 0) << "release.sh failed"; }

  static fs::path pack() { return kOut / "unpacked" / "nocturn"; }

  // Runs a released program in the released pack headless and returns its dump.
  static nlohmann::json run(const std::string& program, const std::string& options) {
    const fs::path dump = kOut / (program + ".json");
    // The dump is named after the program, so a second run of the same program would find the
    // first one's file. With it removed, a program that writes nothing gives an empty read, and
    // the parse, with exceptions off, returns a discarded value that fails the callers'
    // is_object() check.
    fs::remove(dump);
    shell((pack() / "bin" / program).string() + " --video=none --dir=" + (pack() / "pack").string() + " " +
          options + " --dump=" + dump.string());
    return nlohmann::json::parse(read(dump), nullptr, false);
  }

  static int status_;
};
int Release::status_ = -1;

TEST_F(Release, ArchivesHoldTheSameFolderAndMatchTheirChecksums) {
  std::string out;
  ASSERT_EQ(shell("cd " + kOut.string() + " && sha256sum -c nocturn.sha256", &out), 0) << out;
  std::string zipped, tarred;
  ASSERT_EQ(shell("unzip -Z1 " + (kOut / "nocturn.zip").string() + " | sort", &zipped), 0);
  ASSERT_EQ(shell("tar -tzf " + (kOut / "nocturn.tar.gz").string() + " | sort", &tarred), 0);
  EXPECT_EQ(zipped, tarred);
  const auto names = lines(tarred);
  const std::set<std::string> held(names.begin(), names.end());
  for (const char* name :
       {"nocturn/README.txt", "nocturn/start", "nocturn/bin/packmenu", "nocturn/bin/loader",
        "nocturn/bin/appgen", "nocturn/bin/command", "nocturn/pack/NOCTURN.ANS", "nocturn/pack/MEMBERS.ANS",
        "nocturn/pack/MOONLIT.ANS", "nocturn/pack/APP2.MOD"})
    EXPECT_TRUE(held.count(name)) << name;
  // The pack holds its own files and nothing else: no demo screen, nothing an earlier layout left.
  std::set<std::string> packed;
  for (const std::string& name : names)
    if (name.rfind("nocturn/pack/", 0) == 0) packed.insert(name.substr(13));
  EXPECT_EQ(packed, (std::set<std::string>{"APP2.MOD", "APPGEN.EXE", "LOADER.EXE", "MEMBERS.ANS",
                                           "MOONLIT.ANS", "NOCTURN.ANS", "PACKMENU.EXE"}));
  // The output folder receives the release, never a build.
  for (const auto& e : fs::recursive_directory_iterator(kOut))
    EXPECT_NE(e.path().filename(), "CMakeCache.txt") << e.path();

  // The same pack gives the same archives.
  const std::string sums = read(kOut / "nocturn.sha256");
  ASSERT_EQ(shell((kSource / "scripts/release.sh").string() + " " + (kSource / "examples/nocturn").string() +
                  " --no-web --no-setup --out=" + kOut.string()),
            0);
  EXPECT_EQ(read(kOut / "nocturn.sha256"), sums);
}

TEST_F(Release, PackFolderIsLaidOutAsTheDemoPackWithNoLinks) {
  std::set<std::string> released;
  for (const auto& e : fs::directory_iterator(pack() / "pack")) {
    released.insert(e.path().filename().string());
    EXPECT_FALSE(fs::is_symlink(e.symlink_status())) << e.path();
  }
  EXPECT_TRUE(released.count("PACKMENU.EXE") && released.count("LOADER.EXE") && released.count("APPGEN.EXE"));
  EXPECT_EQ(read(pack() / "pack" / "MOONLIT.ANS"), read(kSource / "examples/nocturn/pack/MOONLIT.ANS"));

  const std::string readme = read(pack() / "README.txt");
  EXPECT_NE(readme.find("Nocturn art pack"), std::string::npos);
  for (const char* told : {"./start --video=window", "./start --video=terminal", "Keys", "Esc"})
    EXPECT_NE(readme.find(told), std::string::npos) << told;
}

TEST_F(Release, TheReleasedMenuAndGeneratorShowTheExamplesTexts) {
  const auto title = run("packmenu", "--stop=3s");
  ASSERT_TRUE(title.is_object());
  // Rows count from 0 in the dump, so screen row 14 is index 13. The texts are searched for in the
  // row rather than compared at a fixed column.
  const std::string row14 = title["screen_text"][13], row16 = title["screen_text"][15];
  // screen_text is UTF-8: the box drawing before the entries takes more than a byte a cell.
  EXPECT_NE(row14.find("   View Nocturn ANSI   "), std::string::npos);
  EXPECT_NE(row14.find("the night shift of the"), std::string::npos);
  EXPECT_NE(row16.find("   View Nocturn VGA   "), std::string::npos);

  const auto menu = run("appgen", "--stop=3s");
  ASSERT_TRUE(menu.is_object());
  EXPECT_NE(menu["screen_text"][21].get<std::string>().find("∙ Nocturn Application Generator ∙"),
            std::string::npos);

  // The inner quotes reach the shell and keep the key script, which has spaces, as one argument.
  const auto form = run("appgen", "--keys=\"wait:2s space wait:1s\"");
  ASSERT_TRUE(form.is_object());
  EXPECT_NE(form["screen_text"][0].get<std::string>().find("Nocturn ANSI Artist Application."),
            std::string::npos);
}

// The palette of the example's logo as 6-bit DAC levels.
std::vector<int> logo_palette() {
  std::FILE* f = std::fopen((kSource / "examples/nocturn/loader/logo.png").c_str(), "rb");
  if (!f) return {};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<int> levels;
  // libpng reports an error by jumping back to this setjmp with a nonzero value, which skips the
  // block and falls through to the cleanup. The list then comes back short, and the caller's size
  // check catches it.
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_info(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    // An image without a palette leaves count at 0, so the result is empty.
    png_get_PLTE(png, info, &colours, &count);
    // Dropping the two low bits turns 0-255 into 0-63. Each colour adds three levels, so 256
    // colours give 768.
    for (int i = 0; i < count; ++i)
      levels.insert(levels.end(), {colours[i].red >> 2, colours[i].green >> 2, colours[i].blue >> 2});
  }
  // The palette entries belong to info and go with it, so the levels have to be copied before
  // this.
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return levels;
}

TEST_F(Release, TheReleasedIntroShowsTheLogoAndPlaysTheSong) {
  const fs::path trace = kOut / "loader.trace";
  const auto intro = run("loader", "--stop=12s --trace=" + trace.string());
  ASSERT_TRUE(intro.is_object());
  EXPECT_EQ(intro["video_mode"], 0x13);
  // The sky (colours 1-40) and the scroll text's colours (200-215) do not cycle: the DAC holds
  // them as the logo gives them.
  const auto palette = logo_palette();
  // Also guards the indexing below, which reaches 215 * 3 + 2 = 647.
  ASSERT_EQ(palette.size(), 768u);
  const std::string dac = intro["dac_hex"];
  // Each level is two hex digits and each colour three levels: the green of colour 200 is level
  // 601, at character 1202.
  for (int colour : {1, 20, 40, 200, 215})
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(std::stoi(dac.substr((colour * 3 + c) * 2, 2), nullptr, 16), palette[colour * 3 + c])
          << "colour " << colour;

  // The song starts O2 A, O3 C, O3 E: 220, 262 and 330 Hz.
  std::vector<int64_t> divisors;
  // The trace holds one JSON value a line. A line that does not parse gives a discarded value, and
  // is_object() comes first so that its fields are not looked up.
  for (const std::string& line : lines(read(trace))) {
    const auto e = nlohmann::json::parse(line, nullptr, false);
    if (e.is_object() && e["event"] == "speaker" && e["on"] == true && e.contains("divisor"))
      divisors.push_back(e["divisor"]);
  }
  // Has to be fatal, as the next check copies the first three entries.
  ASSERT_GE(divisors.size(), 3u);
  // The divisions are whole-number ones: 5423, 4554 and 3615.
  EXPECT_EQ(std::vector<int64_t>(divisors.begin(), divisors.begin() + 3),
            (std::vector<int64_t>{1193180 / 220, 1193180 / 262, 1193180 / 330}));
}

// Wrong arguments are refused before anything is built.
TEST(ReleaseArguments, AreRefusedWithTheirReason) {
  // This test does not use the Release fixture, so it runs without a built pack.
  struct Case {
    const char* arguments;
    const char* said;
  };
  const Case cases[] = {
      {"no-such-folder", "release.sh: no-such-folder is not a content folder"},
      {"--name=../elsewhere", "release.sh: the name '../elsewhere' may hold only letters, digits"},
      {"--shiny", "release.sh: unknown option --shiny"},
  };
  // shell() writes its log in this folder, and the Release suite may not have made it when this
  // test runs alone.
  fs::create_directories(kOut);
  for (const Case& c : cases) {
    std::string said;
    EXPECT_EQ(shell((kSource / "scripts/release.sh").string() + " " + c.arguments +
                        " --no-setup --out=" + (kOut / "refused").string(),
                    &said),
              2)
        << c.arguments;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
  // No case may leave the output folder behind, which shows that the script stopped before making
  // it.
  EXPECT_FALSE(fs::exists(kOut / "refused"));
}

}  // namespace
