#include "frontends/wav.h"

#include <cstdio>

namespace host {

std::vector<int16_t> WavRecorder::render(vpc::Nanos end) const {
  const std::size_t n = static_cast<std::size_t>(end / (vpc::kSecond / kRate));
  std::vector<int16_t> out(n, 0);
  std::size_t e = 0;
  bool on = false;
  uint32_t divisor = 65536;
  vpc::Nanos since = 0;
  // The speaker cone follows channel 2's square wave while the gate and data bits are set; a
  // short ramp at each switch keeps it from clicking.
  double level = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const vpc::Nanos t = static_cast<vpc::Nanos>(i) * vpc::kSecond / kRate;
    while (e < events_.size() && events_[e].t <= t) {
      on = events_[e].on;
      divisor = events_[e].divisor;
      since = events_[e].t;
      ++e;
    }
    double target = 0.0;
    if (on) {
      const int64_t counts = vpc::pit_counts_at(t) - vpc::pit_counts_at(since);
      target = (counts % divisor) < divisor / 2 ? 0.3 : -0.3;
    }
    level += (target - level) * 0.5;
    out[i] = static_cast<int16_t>(level * 32767.0);
  }
  return out;
}

bool WavRecorder::write(const std::string& path, vpc::Nanos end, std::string& error) const {
  const std::vector<int16_t> samples = render(end);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot write '" + path + "'";
    return false;
  }
  auto u32 = [f](uint32_t v) { for (int i = 0; i < 4; ++i) std::fputc((v >> (8 * i)) & 0xFF, f); };
  auto u16 = [f](uint16_t v) { std::fputc(v & 0xFF, f); std::fputc(v >> 8, f); };
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  if (std::fclose(f) != 0) {
    error = "cannot write '" + path + "'";
    return false;
  }
  return true;
}

}  // namespace host
