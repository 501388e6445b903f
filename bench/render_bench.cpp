// What one frame costs the window: drawing the display and scaling it into the window.
#include <benchmark/benchmark.h>

#include "frontends/window/viewport.h"
#include "platform/machine.h"
#include "platform/render/render.h"

namespace {

vpc::Vga text_screen() {
  vpc::Vga vga;
  vga.set_mode(3, vpc::rom_font_8x16());
  for (std::size_t i = 0; i < 4000; i += 2) {
    vga.text[i] = static_cast<uint8_t>(0x20 + i % 0xE0);
    vga.text[i + 1] = static_cast<uint8_t>(i * 7);
  }
  return vga;
}

vpc::Vga graphics_screen() {
  vpc::Vga vga;
  vga.set_mode(0x13, vpc::rom_font_8x16());
  for (int i = 0; i < 64000; ++i) vga.frame_buffer[i] = static_cast<uint8_t>(i * 13 + i / 320);
  return vga;
}

void BM_render_text_frame(benchmark::State& state) {
  const vpc::Vga vga = text_screen();
  vpc::Image image;
  uint64_t frame = 0;
  for (auto _ : state) {
    vpc::render_display(vga, frame++, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_render_text_frame);

void BM_render_13h_frame(benchmark::State& state) {
  const vpc::Vga vga = graphics_screen();
  vpc::Image image;
  for (auto _ : state) {
    vpc::render_display(vga, 0, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_render_13h_frame);

// A text screen waiting for a key: the cache sees nothing new on seven frames of eight.
void BM_display_cache_unchanged(benchmark::State& state) {
  const vpc::Vga vga = text_screen();
  vpc::DisplayCache cache;
  cache.update(vga, 0);
  for (auto _ : state) benchmark::DoNotOptimize(cache.update(vga, 1));
}
BENCHMARK(BM_display_cache_unchanged);

// An SVGA mode's frame (the arg: its VESA number), and the cache's look at one that has not
// changed: every shown byte compared.
void svga_screen(vpc::Vga& vga, uint16_t number) {
  vga.set_svga_mode(*vpc::find_svga_mode(number), true, false, 0);
  uint8_t* memory = vga.svga.memory();
  for (uint32_t i = 0; i < vpc::Svga::kMemoryBytes; ++i) memory[i] = static_cast<uint8_t>(i * 13 + i / 640);
}

void BM_render_svga_frame(benchmark::State& state) {
  vpc::Vga vga;
  svga_screen(vga, static_cast<uint16_t>(state.range(0)));
  vpc::Image image;
  for (auto _ : state) {
    vpc::render_display(vga, 0, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_render_svga_frame)->Arg(0x101)->Arg(0x107)->Arg(0x111)->Arg(0x117)->Arg(0x115);

void BM_display_cache_svga_unchanged(benchmark::State& state) {
  vpc::Vga vga;
  svga_screen(vga, static_cast<uint16_t>(state.range(0)));
  vpc::DisplayCache cache;
  cache.update(vga, 0);
  for (auto _ : state) benchmark::DoNotOptimize(cache.update(vga, 1));
}
BENCHMARK(BM_display_cache_svga_unchanged)->Arg(0x101)->Arg(0x107);

// Scaling on the processor into a window: args are the window's width and height, and whether
// the scale is by whole numbers only.
void scale_bench(benchmark::State& state, const vpc::Vga& vga) {
  vpc::Image image;
  vpc::render_display(vga, 0, image);
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const window::Rect dest = window::fit_display(image.width, image.height, w, h, state.range(2) != 0);
  std::vector<uint32_t> pixels(static_cast<std::size_t>(w) * h);
  for (auto _ : state) {
    window::scale_picture(image, pixels.data(), w, dest);
    benchmark::DoNotOptimize(pixels.data());
  }
}
void BM_scale_text(benchmark::State& state) { scale_bench(state, text_screen()); }
void BM_scale_13h(benchmark::State& state) { scale_bench(state, graphics_screen()); }
BENCHMARK(BM_scale_text)->Args({960, 720, 0})->Args({1440, 800, 1})->Args({1920, 1080, 0});
BENCHMARK(BM_scale_13h)->Args({960, 720, 0})->Args({1440, 800, 1})->Args({1920, 1080, 0});

}  // namespace

BENCHMARK_MAIN();
