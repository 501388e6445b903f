#include "frontends/wav.h"

#include <algorithm>

namespace host {

namespace {

int16_t saturate(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

int64_t frame_at(vpc::Nanos t) {
  return static_cast<int64_t>(static_cast<__int128>(t) * PcmRenderer::kRate / vpc::kSecond);
}

constexpr std::size_t kChunkFrames = 4096;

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

void PcmRenderer::heard(vpc::Nanos t) {
  latest_ = std::max(latest_, t);
  const int64_t final_frame = frame_at(latest_ - kHoldBack);
  if (final_frame > 0 && static_cast<uint64_t>(final_frame) >= done_ + kChunkFrames)
    render_until(static_cast<uint64_t>(final_frame));
}

void PcmRenderer::speaker(vpc::Nanos t, bool on, uint32_t divisor) {
  if (finished_) return;
  events_.push_back({t, on, divisor});
  heard(t);
}

void PcmRenderer::music(vpc::Nanos t, const int16_t* stereo, std::size_t frames, int rate) {
  if (finished_ || frames == 0 || rate <= 0 || t < 0) return;
  // Placed at the frame of its own time, so the music keeps in step with the speaker however it
  // was cut into pieces.
  const int64_t first =
      static_cast<int64_t>((static_cast<__int128>(t) * kRate + vpc::kSecond / 2) / vpc::kSecond);
  const int64_t count =
      rate == kRate ? static_cast<int64_t>(frames) : static_cast<int64_t>(frames) * kRate / rate;
  for (int64_t i = 0; i < count; ++i) {
    // Music older than what was already handed on (held back longer than kHoldBack) is lost.
    if (first + i < static_cast<int64_t>(done_)) continue;
    const std::size_t from = static_cast<std::size_t>(rate == kRate ? i : i * rate / kRate) * 2;
    const std::size_t to = static_cast<std::size_t>(first + i - static_cast<int64_t>(done_)) * 2;
    if (music_.size() < to + 2) music_.resize(to + 2, 0);
    music_[to] = saturate(music_[to] + stereo[from]);
    music_[to + 1] = saturate(music_[to + 1] + stereo[from + 1]);
  }
  heard(t);
}

void PcmRenderer::finish(vpc::Nanos end) {
  if (finished_) return;
  render_until(static_cast<uint64_t>(std::max<int64_t>(frame_at(end), 0)));
  finished_ = true;
  events_.clear();
  music_.clear();
}

void PcmRenderer::render_until(uint64_t frame) {
  chunk_.reserve(kChunkFrames * 2);
  while (done_ < frame) {
    chunk_.clear();
    const uint64_t stop = std::min<uint64_t>(frame, done_ + kChunkFrames);
    for (uint64_t i = done_; i < stop; ++i) {
      const vpc::Nanos t = static_cast<vpc::Nanos>(static_cast<__int128>(i) * vpc::kSecond / kRate);
      while (!events_.empty() && events_.front().t <= t) {
        on_ = events_.front().on;
        divisor_ = events_.front().divisor == 0 ? 65536 : events_.front().divisor;
        since_ = events_.front().t;
        events_.pop_front();
      }
      // The speaker cone follows channel 2's square wave while the gate and data bits are set; a
      // short ramp at each switch keeps it from clicking.
      double target = 0.0;
      if (on_) {
        const int64_t counts = vpc::pit_counts_at(t) - vpc::pit_counts_at(since_);
        target = (counts % divisor_) < divisor_ / 2 ? 0.3 : -0.3;
      }
      level_ += (target - level_) * 0.5;
      const int32_t speaker = static_cast<int32_t>(level_ * 32767.0);
      int32_t left = 0, right = 0;
      if (music_.size() >= 2) {
        left = music_[0];
        right = music_[1];
        music_.pop_front();
        music_.pop_front();
      } else {
        music_.clear();
      }
      chunk_.push_back(saturate(speaker + left));
      chunk_.push_back(saturate(speaker + right));
    }
    done_ = stop;
    consumer_(chunk_.data(), chunk_.size() / 2);
  }
}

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
