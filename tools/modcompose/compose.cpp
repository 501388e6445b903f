/*
 * Renders instruments from formulas and lays a module out as the bytes of a 31-sample tracker
 * file. Wave functions take a position within one cycle and drum voices a time in seconds; clip()
 * turns their scaled results into signed bytes. The sample functions pair a wave or voice with a
 * length or rate and a volume, and the caller collects them in a Module, where notes refer to them
 * by number from 1. write_mod() then appends everything in one pass, so the order of its steps is
 * the file layout.
 */
#include "tools/modcompose/compose.h"
#include "tools/modcompose/instruments.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace modcompose {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Big-endian, as the module format stores its words; bits above the low 16 are dropped.
void put_word(std::string& out, std::size_t value) {
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

int8_t clip(double v) { return static_cast<int8_t>(std::lround(std::clamp(v, -127.0, 127.0))); }

// One cycle of a waveform, looped for as long as the note lasts.
Sample looped_cycle(std::string name, std::size_t length, uint8_t volume, double (*wave)(double)) {
  // The loop covers the whole sample, so length must be even: write_mod() stores loops in 2-byte
  // words.
  Sample s{std::move(name), {}, 0, volume, 0, length};
  for (std::size_t i = 0; i < length; ++i) s.data.push_back(clip(100.0 * wave(static_cast<double>(i) / static_cast<double>(length))));
  return s;
}

double soft_saw(double x) {
  double v = 0;
  // Six harmonics at 1/h strength sum to less than 1.86, so 0.55 keeps the wave near 1 and clip()
  // does not flatten it.
  for (int h = 1; h <= 6; ++h) v += std::sin(2 * kPi * h * x) / h;
  return v * 0.55;
}
double square(double x) { return x < 0.5 ? 0.8 : -0.8; }
double triangle(double x) { return x < 0.5 ? 4 * x - 1 : 3 - 4 * x; }

// A drum sound rendered at `rate` Hz (the rate its note plays it at), played once.
Sample drum(std::string name, double rate, double seconds, uint8_t volume, double (*voice)(double t, uint32_t& noise)) {
  Sample s{std::move(name), {}, 0, volume, 0, 0};
  uint32_t noise = 0x1234567;
  // Clearing the lowest bit keeps the length in whole words: the kick's 8287 Hz * 0.25 s gives
  // 2071, rounded down to 2070.
  const std::size_t n = static_cast<std::size_t>(rate * seconds) & ~std::size_t{1};
  s.data.push_back(0);
  s.data.push_back(0);  // the first word of a one-shot sample is where the channel idles
  for (std::size_t i = 2; i < n; ++i) s.data.push_back(clip(120.0 * voice(static_cast<double>(i) / rate, noise)));
  return s;
}

double white(uint32_t& state) {
  // The state wraps modulo 2^32, and drum() starts it from a fixed seed, so the noise sequence
  // repeats from build to build. The low 8 bits, the least random of such a generator, are dropped
  // before scaling to -1 up to just under 1.
  state = state * 1664525u + 1013904223u;
  return static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
}
double kick(double t, uint32_t&) {
  // The integral of a falling pitch, 45 + 110 * exp(-30t) Hz: it starts at 155 Hz and settles at
  // 45. Multiplying t by the momentary pitch instead would give a different sweep.
  const double phase = 2 * kPi * (45 * t + 110 * (1 - std::exp(-t * 30)) / 30);
  return std::sin(phase) * std::exp(-t * 14);
}
double snare(double t, uint32_t& noise) { return (0.7 * white(noise) + 0.4 * std::sin(2 * kPi * 190 * t)) * std::exp(-t * 22); }
double hihat(double t, uint32_t& noise) {
  static double last = 0;
  const double w = white(noise);
  const double high = w - last;  // a first difference keeps the hiss and drops the body
  last = w;
  return high * 0.6 * std::exp(-t * 60);
}

// 428 and 214 are the C-2 and C-3 entries of the table in period(). A drum must be played at the
// note it was rendered for, or its pitch and length change.
constexpr double kRateC2 = 7093789.2 / (2 * 428);  // the PAL rate of a sample played at C-2
constexpr double kRateC3 = 7093789.2 / (2 * 214);

}  // namespace

Sample bass_sample() { return looped_cycle("bass", 64, 52, soft_saw); }
Sample lead_sample() { return looped_cycle("lead", 32, 40, square); }
Sample pad_sample() { return looped_cycle("arp", 32, 30, triangle); }
Sample square_sample() { return looped_cycle("square", 32, 64, square); }
Sample kick_sample() { return drum("kick", kRateC2, 0.25, 64, kick); }
Sample snare_sample() { return drum("snare", kRateC3, 0.18, 44, snare); }
Sample hihat_sample() { return drum("hihat", kRateC3, 0.06, 28, hihat); }

uint16_t period(std::string_view note) {
  static constexpr uint16_t table[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                         428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                         214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
  static constexpr std::string_view names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  if (note.size() != 3 || note[2] < '1' || note[2] > '3') return 0;
  for (int i = 0; i < 12; ++i) {
    // Twelve entries an octave: "A-2" is name 9, so index (2 - 1) * 12 + 9 = 21 gives 254.
    if (note.substr(0, 2) == names[i]) return table[(note[2] - '1') * 12 + i];
  }
  return 0;
}

std::string write_mod(const Module& m) {
  if (m.samples.size() > 31 || m.orders.empty() || m.orders.size() > 128 || m.signature.size() != 4)
    throw std::invalid_argument("module does not fit the 31-sample layout");
  std::string out;
  std::string title = m.title.substr(0, 20);
  title.resize(20, '\0');
  out += title;
  for (std::size_t i = 0; i < 31; ++i) {
    const Sample blank;
    const Sample& s = i < m.samples.size() ? m.samples[i] : blank;
    std::string name = s.name.substr(0, 22);
    name.resize(22, '\0');
    out += name;
    // Lengths and loop points are counted in words, which is why sample data has to be even.
    put_word(out, s.data.size() / 2);
    out += static_cast<char>(s.finetune & 0x0F);
    out += static_cast<char>(std::min<uint8_t>(s.volume, 64));
    put_word(out, s.loop_length ? s.loop_start / 2 : 0);
    // A loop of one word marks a sample that plays once; the channel then repeats its first word,
    // which drum() keeps silent.
    put_word(out, s.loop_length ? s.loop_length / 2 : 1);
  }
  out += static_cast<char>(m.orders.size());
  out += static_cast<char>(m.restart);
  for (std::size_t i = 0; i < 128; ++i) out += static_cast<char>(i < m.orders.size() ? m.orders[i] : 0);
  out += m.signature;
  // Patterns go out in vector order, so an entry in the order list is an index into m.patterns.
  for (const Pattern& p : m.patterns) {
    for (const auto& row : p.rows) {
      for (const Note& n : row) {
        // The sample number is split over two bytes around the 12-bit period: period 254 (0FEh)
        // with sample 1 and no effect becomes 00 FE 10 00.
        out += static_cast<char>((n.sample & 0xF0) | ((n.period >> 8) & 0x0F));
        out += static_cast<char>(n.period & 0xFF);
        out += static_cast<char>(((n.sample & 0x0F) << 4) | (n.effect & 0x0F));
        out += static_cast<char>(n.param);
      }
    }
  }
  for (const Sample& s : m.samples) out.append(reinterpret_cast<const char*>(s.data.data()), s.data.size());
  return out;
}

Module test_tone(int positions) {
  Module m;
  m.title = "test tone";
  m.samples.push_back(square_sample());
  Pattern on, off;
  // Effect Fh sets the speed to 3 ticks a row, and Dh on row 1 breaks to the next position, so
  // just two of the 64 rows play.
  on.rows[0][0] = {period("A-2"), 1, 0, 0};
  on.rows[0][1] = {0, 0, 0xF, 3};
  on.rows[1][0] = {0, 0, 0xD, 0};
  off.rows[0][0] = {0, 0, 0xC, 0};
  off.rows[0][1] = {0, 0, 0xF, 3};
  off.rows[1][0] = {0, 0, 0xD, 0};
  m.patterns = {on, off};
  // Zero or fewer positions leave the order list empty and more than 128 overfill it; write_mod()
  // throws for both.
  for (int i = 0; i < positions; ++i) m.orders.push_back(i == 0 ? 0 : 1);
  return m;
}

}  // namespace modcompose
