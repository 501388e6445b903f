// What guest programs' video memory costs: a frame of processor writes through the card in each
// kind of mode, and a frame of the picture drawn from the planes (build/bin/vga_bench).
#include <benchmark/benchmark.h>

#include "platform/devices/vga.h"
#include "platform/machine.h"
#include "platform/render/render.h"

namespace {

void port(vpc::Vga& vga, uint16_t index_port, uint8_t index, uint8_t value) {
  vga.write_port(index_port, index);
  vga.write_port(static_cast<uint16_t>(index_port + 1), value);
}

vpc::Vga card(uint8_t mode) {
  vpc::Vga vga;
  vga.set_mode(mode, vpc::rom_font_8x16());
  return vga;
}

// Mode 13h unchained, 320x240 as the published tweak sets it.
vpc::Vga mode_x() {
  vpc::Vga vga = card(0x13);
  vga.write_port(0x3C2, 0xE3);
  port(vga, 0x3C4, 0x04, 0x06);
  port(vga, 0x3D4, 0x11, 0x2C);
  const uint8_t timing[][2] = {{0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x41}, {0x10, 0xEA}, {0x11, 0xAC},
                               {0x12, 0xDF}, {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3}};
  for (const auto& t : timing) port(vga, 0x3D4, t[0], t[1]);
  return vga;
}

// 64,000 byte writes at A000h, chain-4.
void BM_write_13h_frame(benchmark::State& state) {
  vpc::Vga vga = card(0x13);
  uint8_t c = 0;
  for (auto _ : state) {
    for (uint32_t a = 0; a < 64000; ++a) vga.cpu_write(0xA0000 + a, c++);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_write_13h_frame);

// 320x240 unchained: a plane at a time through the map mask, 19,200 writes each.
void BM_write_mode_x_frame(benchmark::State& state) {
  vpc::Vga vga = mode_x();
  uint8_t c = 0;
  for (auto _ : state) {
    for (uint8_t plane = 0; plane < 4; ++plane) {
      port(vga, 0x3C4, 0x02, static_cast<uint8_t>(1 << plane));
      for (uint32_t a = 0; a < 19200; ++a) vga.cpu_write(0xA0000 + a, c++);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 76800);
}
BENCHMARK(BM_write_mode_x_frame);

// 640x480 in 16 colours: each plane's 38,400 bytes through the map mask, write mode 0.
void BM_write_12h_frame(benchmark::State& state) {
  vpc::Vga vga = card(0x12);
  uint8_t c = 0;
  for (auto _ : state) {
    for (uint8_t plane = 0; plane < 4; ++plane) {
      port(vga, 0x3C4, 0x02, static_cast<uint8_t>(1 << plane));
      for (uint32_t a = 0; a < 38400; ++a) vga.cpu_write(0xA0000 + a, c++);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 153600);
}
BENCHMARK(BM_write_12h_frame);

void render_bench(benchmark::State& state, vpc::Vga vga) {
  for (std::size_t i = 0; i < vga.frame_buffer.size(); ++i)
    vga.frame_buffer[i] = static_cast<uint8_t>(i * 13 + i / 320);
  vpc::Image image;
  for (auto _ : state) {
    vpc::render_display(vga, 0, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
void BM_render_mode_x_frame(benchmark::State& state) { render_bench(state, mode_x()); }
BENCHMARK(BM_render_mode_x_frame);
void BM_render_12h_frame(benchmark::State& state) { render_bench(state, card(0x12)); }
BENCHMARK(BM_render_12h_frame);

// A graphics picture standing still: the cache compares the planes and draws nothing.
void BM_display_cache_unchanged_graphics(benchmark::State& state) {
  const vpc::Vga vga = mode_x();
  vpc::DisplayCache cache;
  cache.update(vga, 0);
  for (auto _ : state) benchmark::DoNotOptimize(cache.update(vga, 1));
}
BENCHMARK(BM_display_cache_unchanged_graphics);

}  // namespace

BENCHMARK_MAIN();
