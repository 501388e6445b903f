#include "frontends/wav.h"

#include <algorithm>

namespace host {

namespace {

// The header: RIFF, a 28-byte chunk held for RF64's ds64 (JUNK while the file is plain WAV), fmt,
// then the data chunk's header.
constexpr std::size_t kHeaderBytes = 80;
constexpr std::size_t kReservedAt = 12;
constexpr std::size_t kDataSizeAt = 76;

void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_u64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_tag(uint8_t* p, const char* tag) { std::copy_n(tag, 4, p); }

}  // namespace

WavRecorder::WavRecorder(uint64_t riff_limit) : riff_limit_(riff_limit) {}

bool WavRecorder::open(const std::string& path) {
  if (!file_.open(path)) return false;
  // Sizes not known yet: the largest, as a stream that is never rewritten leaves them.
  uint8_t h[kHeaderBytes] = {};
  put_tag(h, "RIFF");
  put_u32(h + 4, 0xFFFFFFFFu);
  put_tag(h + 8, "WAVE");
  put_tag(h + kReservedAt, "JUNK");
  put_u32(h + kReservedAt + 4, 28);
  put_tag(h + 48, "fmt ");
  put_u32(h + 52, 16);
  put_u16(h + 56, 1);  // PCM
  put_u16(h + 58, 2);
  put_u32(h + 60, kRate);
  put_u32(h + 64, kRate * 4);
  put_u16(h + 68, 4);
  put_u16(h + 70, 16);
  put_tag(h + 72, "data");
  put_u32(h + kDataSizeAt, 0xFFFFFFFFu);
  return file_.write(h, sizeof h);
}

void WavRecorder::samples(const int16_t* stereo, std::size_t frames) {
  bytes_.resize(frames * 4);
  for (std::size_t i = 0; i < frames * 2; ++i)
    put_u16(bytes_.data() + 2 * i, static_cast<uint16_t>(stereo[i]));
  file_.write(bytes_.data(), bytes_.size());
}

bool WavRecorder::finish() {
  if (!file_.is_open()) return false;
  if (file_.can_rewrite()) {
    const uint64_t data_bytes = file_.size() - kHeaderBytes;
    const uint64_t riff_bytes = file_.size() - 8;
    if (riff_bytes <= riff_limit_) {
      uint8_t size[4];
      put_u32(size, static_cast<uint32_t>(riff_bytes));
      file_.write_at(4, size, 4);
      put_u32(size, static_cast<uint32_t>(data_bytes));
      file_.write_at(kDataSizeAt, size, 4);
    } else {
      uint8_t ds64[36] = {};
      put_tag(ds64, "ds64");
      put_u32(ds64 + 4, 28);
      put_u64(ds64 + 8, riff_bytes);
      put_u64(ds64 + 16, data_bytes);
      put_u64(ds64 + 24, data_bytes / 4);  // sample frames
      put_u32(ds64 + 32, 0);               // no table of other chunk sizes
      file_.write_at(0, "RF64", 4);
      file_.write_at(kReservedAt, ds64, sizeof ds64);
    }
  }
  return file_.close();
}

}  // namespace host
