#include "frontends/wav.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace host {

namespace {

int16_t saturate(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

}  // namespace

void WavRecorder::music(vpc::Nanos t, const int16_t* stereo, std::size_t frames, int rate) {
  if (frames == 0 || rate <= 0 || t < 0) return;
  // Placed at the frame of its own time, so the music keeps in step with the speaker however it
  // was cut into pieces.
  const int64_t first = static_cast<int64_t>((static_cast<__int128>(t) * kRate + vpc::kSecond / 2) / vpc::kSecond);
  const int64_t count = rate == kRate ? static_cast<int64_t>(frames) : static_cast<int64_t>(frames) * kRate / rate;
  const std::size_t end = static_cast<std::size_t>(first + count) * 2;
  if (music_.size() < end) music_.resize(end, 0);
  for (int64_t i = 0; i < count; ++i) {
    const std::size_t from = static_cast<std::size_t>(rate == kRate ? i : i * rate / kRate) * 2;
    const std::size_t to = static_cast<std::size_t>(first + i) * 2;
    music_[to] = saturate(music_[to] + stereo[from]);
    music_[to + 1] = saturate(music_[to + 1] + stereo[from + 1]);
  }
}

std::vector<int16_t> WavRecorder::render(vpc::Nanos end) const {
  const std::size_t n = end > 0 ? static_cast<std::size_t>(static_cast<__int128>(end) * kRate / vpc::kSecond) : 0;
  std::vector<int16_t> out(n * 2, 0);
  std::size_t e = 0;
  bool on = false;
  uint32_t divisor = 65536;
  vpc::Nanos since = 0;
  // The speaker cone follows channel 2's square wave while the gate and data bits are set; a
  // short ramp at each switch keeps it from clicking.
  double level = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const vpc::Nanos t = static_cast<vpc::Nanos>(static_cast<__int128>(i) * vpc::kSecond / kRate);
    while (e < events_.size() && events_[e].t <= t) {
      on = events_[e].on;
      divisor = events_[e].divisor == 0 ? 65536 : events_[e].divisor;
      since = events_[e].t;
      ++e;
    }
    double target = 0.0;
    if (on) {
      const int64_t counts = vpc::pit_counts_at(t) - vpc::pit_counts_at(since);
      target = (counts % divisor) < divisor / 2 ? 0.3 : -0.3;
    }
    level += (target - level) * 0.5;
    const int32_t speaker = static_cast<int32_t>(level * 32767.0);
    const int32_t left = 2 * i < music_.size() ? music_[2 * i] : 0;
    const int32_t right = 2 * i + 1 < music_.size() ? music_[2 * i + 1] : 0;
    out[2 * i] = saturate(speaker + left);
    out[2 * i + 1] = saturate(speaker + right);
  }
  return out;
}

bool WavRecorder::write(const std::string& path, vpc::Nanos end, std::string& error) const {
  const std::vector<int16_t> samples = render(end);
  const uint64_t data_bytes = samples.size() * 2ull;
  if (data_bytes > std::numeric_limits<uint32_t>::max() - 36u) {
    error = "the run is too long for a WAV file";
    return false;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(44 + data_bytes);
  auto tag = [&bytes](const char* s) { bytes.insert(bytes.end(), s, s + 4); };
  auto u32 = [&bytes](uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  auto u16 = [&bytes](uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  };
  tag("RIFF");
  u32(static_cast<uint32_t>(36 + data_bytes));
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(2);
  u32(kRate);
  u32(kRate * 4);
  u16(4);
  u16(16);
  tag("data");
  u32(static_cast<uint32_t>(data_bytes));
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot write '" + path + "'";
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written) {
    std::remove(path.c_str());
    error = "cannot write '" + path + "'";
    return false;
  }
  return true;
}

}  // namespace host
