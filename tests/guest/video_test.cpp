// DOS programs drawing as the demos did: mode X with display start, panning and the split
// screen, mode 13h through memory, the ports and the video BIOS, and 40-column text with the
// keyboard BIOS. What the monitor shows is checked pixel by pixel and cell by cell.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "command/command.h"
#include "frontends/host.h"
#include "platform/render/render.h"
#include "platform/testing.h"

namespace {

// The program run from a folder of its own by the command interpreter, as a user starts it.
struct GuestRun {
  vpc::testing::TempDir dir;
  vpc::testing::Run result;
};
std::unique_ptr<GuestRun> run(const char* program, std::string_view keys = "") {
  auto g = std::make_unique<GuestRun>();
  std::filesystem::copy_file(std::filesystem::path(GUEST_PROGRAMS_DIR) / program, g->dir.path() / program);
  g->result = vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", keys,
                                        g->dir.str(), vpc::kNever, std::string("/c ") + program);
  return g;
}

struct Picture {
  const vpc::Vga& vga;
  vpc::Image image;
  explicit Picture(const vpc::Machine& m) : vga(m.vga()) { vpc::render_display(vga, 0, image); }
  uint32_t at(int x, int y) const { return image.pixels[static_cast<std::size_t>(y * image.width + x)]; }
  uint32_t dac(unsigned entry) const { return vpc::dac_rgb(vga.dac[entry & 0xFF]); }
};

TEST(GuestVideo, ModeXWithDisplayStartPanningAndSplitScreen) {
  const auto g = run("MODEX.COM");
  const auto& r = g->result;
  ASSERT_EQ(r.result.exit_status, 0);
  const Picture p(*r.machine);
  ASSERT_EQ(p.image.width, 320);
  ASSERT_EQ(p.image.height, 240);
  // Pixel x shows dot x + 1 (the panning): plane (x + 1) mod 4, and at the right edge the first
  // dot of the next memory row. Above the split, memory row 10 + y; from pixel row 150 on,
  // memory row y - 150.
  const auto colour = [](int x, int row) {
    const int dot = row * 320 + x + 1;
    return static_cast<unsigned>(dot / 320 + (dot % 4) * 64);
  };
  for (const auto& [x, y] : {std::pair{0, 0}, {3, 0}, {2, 75}, {319, 149}, {0, 150}, {1, 151}, {2, 239}}) {
    const int row = y < 150 ? 10 + y : y - 150;
    EXPECT_EQ(p.at(x, y), p.dac(colour(x, row))) << x << "," << y;
  }
}

TEST(GuestVideo, Mode13hThroughMemoryPortsAndTheVideoBios) {
  const auto g = run("MODE13.COM");
  const auto& r = g->result;
  EXPECT_EQ(r.result.exit_status, 'A') << "AH=08h reads the teletype's character back";
  const Picture p(*r.machine);
  ASSERT_EQ(p.image.width, 320);
  EXPECT_EQ(p.at(100, 1), 0xFF0000u) << "entry 1 by AX=1010h";
  EXPECT_EQ(p.at(100, 2), 0x0000FFu) << "entry 2 by the ports";
  EXPECT_EQ(p.at(100, 50), p.dac(50));
  EXPECT_EQ(p.at(5, 7), p.dac(200)) << "AH=0Ch";
  const uint8_t* a = vpc::rom_font_8x8() + 'A' * 8;
  for (int line = 0; line < 8; ++line)
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(p.at(k, 24 + line), (a[line] & (0x80 >> k)) ? p.dac(15) : p.dac(0)) << k << "," << line;
}

TEST(GuestVideo, FortyColumnTextAndAKeyFromTheBios) {
  const auto g = run("FORTYCOL.COM", "'x'");
  const auto& r = g->result;
  EXPECT_EQ(r.result.exit_status, 0x2D) << "the scan code of X";
  const auto& text = r.machine->vga().text;
  const auto row = [&](int n) {
    std::string s;
    for (int c = 0; c < 40; ++c) s += static_cast<char>(text[(n * 40 + c) * 2]);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(row(0), "forty columns: this line is longer than");
  EXPECT_EQ(row(1), "forty");
  EXPECT_EQ(row(2), "next");
  for (const auto& [r_, c] : {std::pair{5, 38}, {5, 39}, {6, 0}}) {
    EXPECT_EQ(text[(r_ * 40 + c) * 2], 'Z');
    EXPECT_EQ(text[(r_ * 40 + c) * 2 + 1], 0x71);
  }
  const Picture p(*r.machine);
  EXPECT_EQ(p.image.width, 720) << "forty cells of doubled dots";
  // The dump reads the screen as it is laid out: rows of forty cells.
  const auto dump = nlohmann::json::parse(host::dump_json(*r.machine, r.result, "COMMAND.COM"));
  EXPECT_EQ(dump["screen_text"][0], "forty columns: this line is longer than ");
  EXPECT_EQ(dump["screen_text"][2], "next" + std::string(36, ' '));
}

// The CGA's graphics modes: even lines from B800h, odd lines 8 KB up, in the colours of the
// 200-line DAC (bright palette 0 in 04h after AH=0Bh; white on black in 06h).
TEST(GuestVideo, CgaModesShowBothBanksAndTheBiosDrawsInThem) {
  struct Dot {
    int x, y;
    uint32_t rgb;
  };
  constexpr uint32_t kGreen = 0x55FF55, kRed = 0xFF5555, kYellow = 0xFFFF55, kWhite = 0xFFFFFF;
  const struct {
    const char* program;
    int status, width;
    std::vector<Dot> dots;
  } cases[] = {
      {"CGA4.COM",
       2,
       320,
       {{0, 0, kYellow},
        {1, 0, kRed},
        {2, 0, kGreen},
        {3, 0, 0},
        {0, 1, 0},
        {1, 1, kGreen},
        {3, 1, kYellow},
        {2, 2, kYellow},
        {4, 2, 0},
        {100, 51, kRed},
        {99, 51, 0},
        {100, 50, 0}}},
      {"CGA6.COM",
       1,
       640,
       {{0, 0, kWhite},
        {1, 0, 0},
        {7, 0, kWhite},
        {631, 1, 0},
        {632, 1, kWhite},
        {639, 1, kWhite},
        {639, 199, kWhite},
        {638, 199, 0},
        {639, 198, 0}}},
  };
  for (const auto& c : cases) {
    const auto g = run(c.program);
    EXPECT_EQ(g->result.result.exit_status, c.status) << c.program << ": what AH=0Dh read";
    const Picture p(*g->result.machine);
    ASSERT_EQ(p.image.width, c.width) << c.program;
    ASSERT_EQ(p.image.height, 200) << c.program;
    for (const Dot& d : c.dots) EXPECT_EQ(p.at(d.x, d.y), d.rgb) << c.program << " " << d.x << "," << d.y;
  }
  // The teletype's 'A' on row 1 of mode 04h, in colour 3.
  const auto g = run("CGA4.COM");
  const Picture p(*g->result.machine);
  const uint8_t* a = vpc::rom_font_8x8() + 'A' * 8;
  for (int line = 0; line < 8; ++line)
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(p.at(k, 8 + line), (a[line] & (0x80 >> k)) ? kYellow : 0u) << k << "," << line;
}

TEST(GuestVideo, Unchained320x400ShowsEveryMemoryRowOnALineOfItsOwn) {
  const auto g = run("MODE400.COM");
  ASSERT_EQ(g->result.result.exit_status, 0);
  const Picture p(*g->result.machine);
  ASSERT_EQ(p.image.width, 320);
  ASSERT_EQ(p.image.height, 400);
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {6, 1}, {319, 199}, {3, 200}, {318, 399}})
    EXPECT_EQ(p.at(x, y), p.dac(static_cast<unsigned>(y % 64 + 64 * (x % 4)))) << x << "," << y;
}

}  // namespace
