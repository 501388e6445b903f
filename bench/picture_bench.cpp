// What a picture of the display costs: drawing it and encoding it as PNG, for a text screen and a
// mode 13h frame (build/bin/picture_bench).
#include <benchmark/benchmark.h>

#include "frontends/png.h"
#include "platform/machine.h"
#include "platform/render/render.h"

namespace {

// A screen of ANSI art: blocks and shades in changing colours, as a drawn file has them.
vpc::Vga text_screen() {
  vpc::Vga vga;
  vga.set_mode(3, vpc::rom_font_8x16());
  const uint8_t shapes[] = {0xDB, 0xB0, 0xB1, 0xB2, 0xDC, 0xDF, 0x20, 'A'};
  for (std::size_t i = 0; i < 4000; i += 2) {
    vga.text[i] = shapes[(i / 2 * 7 + i / 160) % 8];
    vga.text[i + 1] = static_cast<uint8_t>((i / 6) % 128);
  }
  return vga;
}

vpc::Image text_picture() {
  const vpc::Vga vga = text_screen();
  vpc::Image image;
  vpc::render_display(vga, 0, image);
  return image;
}

vpc::Image graphics_picture() {
  vpc::Vga vga;
  vga.set_mode(0x13, vpc::rom_font_8x16());
  for (int i = 0; i < 64000; ++i) vga.frame_buffer[i] = static_cast<uint8_t>((i % 320) / 2 + (i / 320) / 4);
  vpc::Image image;
  vpc::render_display(vga, 0, image);
  return image;
}

void BM_png_text_screen(benchmark::State& state) {
  const vpc::Image image = text_picture();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = host::encode_png(image).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_png_text_screen)->Unit(benchmark::kMicrosecond);

void BM_draw_text_screen(benchmark::State& state) {
  const vpc::Vga vga = text_screen();
  vpc::Image image;
  for (auto _ : state) {
    vpc::render_display(vga, 0, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_draw_text_screen)->Unit(benchmark::kMicrosecond);

void BM_png_13h_frame(benchmark::State& state) {
  const vpc::Image image = graphics_picture();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = host::encode_png(image).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_png_13h_frame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
