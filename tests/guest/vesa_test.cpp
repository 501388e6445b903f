// DOS programs calling the VESA BIOS as real-mode programs of the period did: the registers each
// call leaves (as the program reports them in a file) and the picture the monitor shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "command/command.h"
#include "frontends/host.h"
#include "platform/render/render.h"
#include "platform/testing.h"

namespace {

// Each test runs one guest program to its end through run(), then judges what it left behind. The
// exit status is asserted first, since the later checks mean little if the program gave up early.
// After that the evidence is the file the program wrote, the machine's memory, or a picture
// rendered from its final VGA state. The folder is kept beside the result because VBE.OUT is read
// from it after the run.
struct GuestRun {
  vpc::testing::TempDir dir;
  vpc::testing::Run result;
};
std::unique_ptr<GuestRun> run(const char* program) {
  auto g = std::make_unique<GuestRun>();
  std::filesystem::copy_file(std::filesystem::path(GUEST_PROGRAMS_DIR) / program, g->dir.path() / program);
  g->result = vpc::testing::run_program({{"COMMAND.COM", &command_main, 0x0400}}, "COMMAND.COM", "",
                                        g->dir.str(), vpc::kNever, std::string("/c ") + program);
  return g;
}

// Little-endian: the bytes 4F 01 give 014Fh. The casts keep a byte of 80h or more from being
// sign-extended over the other half, and at() throws if the offset is past the end.
unsigned word(const std::string& b, std::size_t at) {
  return static_cast<uint8_t>(b.at(at)) | static_cast<uint8_t>(b.at(at + 1)) << 8;
}
uint32_t dword(const std::string& b, std::size_t at) { return word(b, at) | word(b, at + 2) << 16; }

TEST(GuestVesa, EachCallAnswersWithTheRegistersAndBlocksOfTheBios) {
  const auto g = run("VBE.COM");
  const auto& r = g->result;
  ASSERT_EQ(r.result.exit_status, 0);
  const std::string out = g->dir.read("VBE.OUT");
  // The layout is 25 result words, the controller block at byte 50, the mode block at 562 and five
  // 4-byte palette entries at 818. The exact size keeps the fixed offsets below in range.
  ASSERT_EQ(out.size(), 50u + 512 + 256 + 20);
  // The index counts words, so entry 14 lies at byte 28. Its 3276 is 2,097,152 / 640 rounded down:
  // a partial line does not count.
  const struct {
    int index;
    unsigned want;
    const char* what;
  } calls[] = {
      {0, 0x004F, "4F00h"},
      {1, 0x004F, "4F01h 101h"},
      {2, 0x004F, "4F01h 118h"},
      {3, 0x9A, "118h: 3 MB, not supported"},
      {4, 0x004F, "4F02h 101h"},
      {5, 0x004F, "4F03h"},
      {6, 0x0101, "the mode, windowed"},
      {7, 0x004F, "4F05h get"},
      {8, 4, "the last window moved to"},
      {9, 0x004F, "4F09h set"},
      {10, 0x004F, "4F09h get"},
      {11, 0x004F, "4F06h get"},
      {12, 640, "bytes a line"},
      {13, 640, "pixels a line"},
      {14, 3276, "lines in 2 MB"},
      {15, 0x004F, "4F07h get"},
      {16, 0, "first pixel"},
      {17, 0, "first line"},
      {18, 0x004F, "4F08h get"},
      {19, 0x0601, "a 6-bit DAC"},
      {20, 0x014F, "mode 1FFh"},
      {21, 0x014F, "window 32"},
      {22, 0x014F, "entries past 255"},
      {23, 0x004F, "4F08h set"},
      {24, 0x0800, "an 8-bit DAC"},
  };
  for (const auto& c : calls) EXPECT_EQ(word(out, c.index * 2), c.want) << c.what;

  const std::size_t ctrl = 50, info = ctrl + 512, palette = info + 256;
  EXPECT_EQ(out.substr(ctrl, 4), "VESA");
  EXPECT_EQ(word(out, ctrl + 4), 0x0200u);
  EXPECT_EQ(word(out, ctrl + 0x12), 32u) << "2 MB";
  EXPECT_NE(out[ctrl + 0x100], '\0') << "the OEM string in the block's own OEM area";
  // The mode list, where the block points: the modes that fit in 2 MB.
  const uint32_t list = dword(out, ctrl + 0x0E);
  // The block holds a real-mode far pointer, so the list itself is read from the machine: segment
  // times 16 plus offset, C000:0100 being C0100h.
  const uint8_t* memory = r.machine->memory();
  std::vector<unsigned> modes;
  // Only the FFFFh word ends the walk.
  for (uint32_t at = (list >> 16) * 16 + (list & 0xFFFF);
       word(std::string(memory + at, memory + at + 2), 0) != 0xFFFF; at += 2)
    modes.push_back(memory[at] | memory[at + 1] << 8);
  EXPECT_EQ(modes, (std::vector<unsigned>{0x100, 0x101, 0x103, 0x105, 0x107, 0x110, 0x111, 0x112, 0x113,
                                          0x114, 0x115, 0x116, 0x117}));

  EXPECT_EQ(word(out, info), 0x9Fu) << "supported colour graphics with BIOS text, windowed and linear";
  EXPECT_EQ(static_cast<uint8_t>(out[info + 2]), 0x07) << "window A readable and writable";
  EXPECT_EQ(word(out, info + 4), 64u) << "granularity";
  EXPECT_EQ(word(out, info + 8), 0xA000u);
  EXPECT_EQ(word(out, info + 0x10), 640u);
  EXPECT_EQ(word(out, info + 0x12), 640u);
  EXPECT_EQ(word(out, info + 0x14), 480u);
  EXPECT_EQ(static_cast<uint8_t>(out[info + 0x19]), 8) << "bits a pixel";
  EXPECT_EQ(static_cast<uint8_t>(out[info + 0x1B]), 4) << "packed pixel";
  EXPECT_EQ(dword(out, info + 0x28), 0xE0000000u) << "the linear frame buffer";
  // Each entry is blue, green, red and a padding byte. The string compared with it is built with
  // an explicit length, as the zeros would otherwise cut it short.
  static constexpr uint8_t kSet[20] = {63, 0, 0, 0, 0, 63, 0, 0, 0, 0, 63, 0, 10, 20, 30, 0, 1, 2, 3, 0};
  EXPECT_EQ(out.substr(palette), std::string(reinterpret_cast<const char*>(kSet), 20)) << "read back as set";

  // Window n in DAC entry n + 1, shown at 8 bits a level since the switch: entry 5 as set then.
  vpc::Image image;
  vpc::render_display(r.machine->vga(), 0, image);
  // The pixel index below assumes 640 by 480, so a wrong size must stop the test.
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  // Windows are 64 KB: (255,102) is byte 65,535, the last of window 0, and (256,102) the first of
  // window 1. A level of 63 shows as 3Fh because the DAC is at 8 bits.
  const struct {
    int x, y;
    uint32_t rgb;
  } pixels[] = {{0, 0, 0x00003F},   {255, 102, 0x00003F}, {256, 102, 0x003F00},
                {0, 205, 0x3F0000}, {400, 310, 0x1E140A}, {639, 479, 0xFF8001}};
  for (const auto& p : pixels)
    EXPECT_EQ(image.pixels[static_cast<std::size_t>(p.y * 640 + p.x)], p.rgb) << p.x << "," << p.y;
}

TEST(GuestVesa, DirectColourWithALongerLineAndAMovedDisplayStart) {
  const auto g = run("VBEPITCH.COM");
  const auto& r = g->result;
  ASSERT_EQ(r.result.exit_status, 0) << "a call answered otherwise than the BIOS should";
  vpc::Image image;
  vpc::render_display(r.machine->vga(), 0, image);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  // The top bits are repeated at the bottom so that full level reaches 255: 31 gives 248 | 7.
  const auto expand5 = [](unsigned v) { return (v << 3) | (v >> 2); };
  const auto expand6 = [](unsigned v) { return (v << 2) | (v >> 4); };
  for (const auto& [x, y] : {std::pair{0, 0}, {23, 21}, {0, 22}, {55, 22}, {56, 300}, {639, 479}}) {
    const unsigned line = static_cast<unsigned>(y) + 10, pixel = static_cast<unsigned>(x) + 8;
    const uint32_t want = expand5(line % 32) << 16 | expand6(pixel % 64) << 8 | expand5(line / 32);
    EXPECT_EQ(image.pixels[static_cast<std::size_t>(y * 640 + x)], want) << x << "," << y;
  }
  const auto dump = nlohmann::json::parse(host::dump_json(*r.machine, r.result, "COMMAND.COM"));
  EXPECT_EQ(dump["vesa_mode"],
            (nlohmann::json{{"mode", 0x111}, {"width", 640}, {"height", 480}, {"bits", 16}}));
}

TEST(GuestVesa, TrueColourThroughTheLinearFrameBufferFromUnrealMode) {
  const auto g = run("VBELFB.COM");
  const auto& r = g->result;
  ASSERT_EQ(r.result.exit_status, 0) << "a call answered otherwise than the BIOS should";
  vpc::Image image;
  vpc::render_display(r.machine->vga(), 0, image);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {639, 0}, {0, 1}, {300, 200}, {639, 479}}) {
    // The colour is the pixel's own number, with the line's low byte in the fourth byte, which
    // must not show: (300,200) holds C801F52Ch and shows 01F52Ch.
    const uint32_t value = static_cast<uint32_t>(x + y * 640) + (static_cast<uint32_t>(y) << 24);
    EXPECT_EQ(image.pixels[static_cast<std::size_t>(y * 640 + x)], value & 0xFFFFFF) << x << "," << y;
  }
}

}  // namespace
