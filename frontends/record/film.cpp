// A film through FFmpeg's libraries: FFV1 and FLAC in Matroska, or H.264 and AAC in MP4, written
// through the host's output file (beside the target, put in place only when complete).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "frontends/output_file.h"
#include "frontends/record.h"

namespace {

using host::kFilmHeight;
using host::kFilmWidth;

// The buffer starts zeroed and has the size FFmpeg names for its longest message, so the text is
// terminated.
std::string av_error(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Only the string is lowered, so `tail` must be given in lower case. The cast keeps bytes above
// 127 from reaching std::tolower as negative values.
bool ends_with(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

// Pictures go through scale() into the one reused frame picture_, sound through the converter into
// a queue that drain_sound() cuts into encoder frames; both meet in encode(), which hands packets
// to the container. The container writes through the callbacks below into file_. The first failure
// sticks: after it frame(), repeat(), sound() and finish() return false at once.
class FfmpegFilm : public host::Film {
 public:
  ~FfmpegFilm() override {
    // Only finish() sets finished_, so a film dropped early or failed in open() loses its partial
    // file here.
    if (!finished_) file_.discard();
    release();
  }

  // The order matters: the container asks the open file whether it can be rewritten, the encoders
  // ask the container whether it wants global headers, and both streams must exist before the
  // header is written.
  bool open(const host::FilmSettings& settings) {
    path_ = settings.path;
    const bool mkv = ends_with(path_, ".mkv");
    lossless_ = mkv;
    if (!mkv && !ends_with(path_, ".mp4")) return fail("a film is FILE.mkv (lossless) or FILE.mp4 (H.264 and AAC)");
    if (!file_.open(path_)) return fail_plain(file_.error());
    if (!open_container(mkv ? "matroska" : "mp4")) return false;
    if (!open_video(mkv)) return false;
    if (!open_audio(mkv)) return false;
    AVDictionary* options = nullptr;
    const int r = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (r < 0) return fail("the container cannot be started (" + av_error(r) + ")");
    return !failed_;
  }

  bool frame(const vpc::Image& picture) override {
    if (failed_) return false;
    // An empty picture is accepted without adding a frame; the scaling below divides by its width
    // and height.
    if (picture.width <= 0 || picture.height <= 0) return true;
    if (!scale(picture)) return false;
    picture_->pts = video_pts_++;
    return encode(video_, video_stream_, picture_);
  }

  bool repeat() override {
    if (failed_) return false;
    // Until a first picture has been scaled, picture_ has a buffer but no drawn content.
    if (video_pts_ == 0) return fail("no picture to repeat");
    // Only the timestamp changes. The encoder takes its own reference on each send, so the same
    // pixels can be sent again without a copy.
    picture_->pts = video_pts_++;
    return encode(video_, video_stream_, picture_);
  }

  bool sound(const int16_t* stereo, std::size_t frames) override {
    if (failed_) return false;
    while (frames > 0) {
      // At most 32768 frames a turn, so the count fits FFmpeg's int and the queue is drained
      // between turns: 40000 frames go as 32768 and then 7232.
      const int n = static_cast<int>(std::min<std::size_t>(frames, 1 << 15));
      const uint8_t* in[] = {reinterpret_cast<const uint8_t*>(stereo)};
      // Converted to the encoder's sample format on the way into the queue of whole frames.
      const int room = swr_get_out_samples(resample_, n);
      // `room` is an upper bound on what the converter can return. Planar formats get one pointer
      // per channel, interleaved ones use only the first.
      if (av_samples_alloc(converted_, nullptr, 2, room, audio_->sample_fmt, 0) < 0) return fail("out of memory");
      const int got = swr_convert(resample_, converted_, room, in, n);
      const bool queued = got >= 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_), got) == got;
      // The planes share one allocation that starts at converted_[0], so this single call frees
      // both channels.
      av_freep(&converted_[0]);
      if (!queued) return fail("the sound cannot be converted");
      // A frame is two samples, left and right, so the pointer moves twice as far as the count.
      stereo += static_cast<std::size_t>(n) * 2;
      frames -= static_cast<std::size_t>(n);
      if (!drain_sound(false)) return false;
    }
    return true;
  }

  bool finish() override {
    if (failed_) return false;
    // The steps go from source to file: the last short block of sound, then the packets the
    // encoders hold back, then the index, which must come after the last packet.
    if (!drain_sound(true)) return false;
    if (!encode(video_, video_stream_, nullptr) || !encode(audio_, audio_stream_, nullptr)) return false;
    const int r = av_write_trailer(format_);
    if (r < 0) return fail("the film's index cannot be written (" + av_error(r) + ")");
    // The end of the file may still be in the I/O buffer. Flushing it first lets io_failed_ tell
    // of a late write error before the file is put in place.
    avio_flush(io_);
    if (io_failed_) return fail_plain(file_.error());
    if (!file_.close()) return fail_plain(file_.error());
    // Set only after close() succeeds, as the destructor discards the file otherwise.
    finished_ = true;
    return true;
  }

  const std::string& error() const override { return error_; }
  uint64_t frames_written() const override { return static_cast<uint64_t>(video_pts_); }

 private:
  bool fail(const std::string& reason) { return fail_plain("cannot write '" + path_ + "': " + reason); }
  // Keeps the first message, since later errors are usually consequences of it, and returns false
  // so that callers can write `return fail(...)`.
  bool fail_plain(const std::string& message) {
    if (!failed_) error_ = message;
    failed_ = true;
    file_.discard();
    return false;
  }

  // ---- the file, through the host's output file ----

  static int write_packet(void* opaque, uint8_t* data, int size) {
    auto* self = static_cast<FfmpegFilm*>(opaque);
    return self->write_bytes(data, static_cast<std::size_t>(size)) ? size : AVERROR(EIO);
  }
  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<FfmpegFilm*>(opaque);
    const auto size = static_cast<int64_t>(self->file_.size());
    // AVSEEK_FORCE is a flag added to `whence` and is masked off. AVSEEK_SIZE asks for the length
    // and leaves the position where it is.
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE: return size;
      case SEEK_SET: break;
      case SEEK_CUR: offset += self->position_; break;
      case SEEK_END: offset += size; break;
      default: return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    // Nothing moves in the file itself; write_bytes() uses the position at the next write. A
    // position past the end is allowed.
    self->position_ = offset;
    return offset;
  }

  // Splits a write at the present end of the file. With 100 bytes in the file and the position at
  // 90, a write of 30 replaces 10 bytes, appends 20 and leaves the position at 120.
  bool write_bytes(const uint8_t* data, std::size_t size) {
    if (io_failed_) return false;
    const uint64_t end = file_.size();
    auto at = static_cast<uint64_t>(position_);
    bool ok = true;
    if (at < end) {  // a header written again with what is now known
      const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size, end - at));
      ok = file_.write_at(at, data, n);
      data += n;
      size -= n;
      at += n;
    }
    // A seek went past the end, so the space between is filled with zeros before the data is
    // appended.
    if (ok && at > end) {
      const std::vector<uint8_t> gap(static_cast<std::size_t>(at - end), 0);
      ok = file_.write(gap.data(), gap.size());
    }
    if (ok && size > 0) {
      ok = file_.write(data, size);
      at += size;
    }
    position_ = static_cast<int64_t>(at);
    // Remembered so that encode() and finish() can report the file's own message in place of
    // FFmpeg's general I/O error.
    if (!ok) io_failed_ = true;
    return ok;
  }

  bool open_container(const char* name) {
    if (avformat_alloc_output_context2(&format_, nullptr, name, nullptr) < 0 || !format_)
      return fail(std::string("FFmpeg has no ") + name + " writer");
    constexpr int kBufferBytes = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
    // A file that cannot be rewritten gets no seek callback and is marked unseekable, so the muxer
    // does not try to go back and patch its header.
    io_ = buffer ? avio_alloc_context(buffer, kBufferBytes, 1, this, nullptr, &write_packet,
                                      file_.can_rewrite() ? &seek : nullptr)
                 : nullptr;
    if (!io_) {
      // The context takes over the buffer only when it is created; before that the buffer must be
      // freed here. A null buffer is harmless to av_free.
      av_free(buffer);
      return fail("out of memory");
    }
    io_->seekable = file_.can_rewrite() ? AVIO_SEEKABLE_NORMAL : 0;
    format_->pb = io_;
    // Tells libavformat that the I/O context belongs to the caller; release() frees it.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
  }

  // The encoder must be open already, because opening it fills in the parameters copied here. The
  // stream belongs to format_ and is not freed separately. Its time base is only a request, which
  // the muxer may change when it writes the header.
  AVStream* add_stream(AVCodecContext* codec) {
    AVStream* stream = avformat_new_stream(format_, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, codec) < 0) return nullptr;
    stream->time_base = codec->time_base;
    return stream;
  }

  bool open_video(bool lossless) {
    const AVCodec* codec = avcodec_find_encoder_by_name(lossless ? "ffv1" : "libx264");
    if (!codec) return fail(std::string("FFmpeg has no ") + (lossless ? "FFV1" : "H.264") + " encoder");
    video_ = avcodec_alloc_context3(codec);
    if (!video_) return fail("out of memory");
    video_->width = kFilmWidth;
    video_->height = kFilmHeight;
    video_->sample_aspect_ratio = {1, 1};
    // One tick is one frame, so timestamps are plain frame counts: frame 70 is shown at 70 x 1796
    // / 125875 = 0.9988 s.
    video_->time_base = {host::kFilmRateDen, host::kFilmRateNum};
    video_->framerate = {host::kFilmRateNum, host::kFilmRateDen};
    // hardware_concurrency() may return 0 when the count is unknown; the clamp makes that one
    // thread.
    video_->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    if (lossless) {
      // The pixels as the machine's pictures hold them (0x00RRGGBB), kept exactly.
      video_->pix_fmt = AV_PIX_FMT_0RGB32;
      // FFV1 version 3 is the one that has slice checksums, switched on below; its slices also let
      // threads share a frame.
      video_->level = 3;
      video_->slices = 12;
      // A key frame about once a second, at 70.086 frames a second, bounds how far a player must
      // decode after a seek.
      video_->gop_size = 70;
      av_opt_set(video_->priv_data, "slicecrc", "1", 0);
    } else {
      video_->pix_fmt = AV_PIX_FMT_YUV420P;
      // Tags the stream with the BT.601 matrix and limited range that swscale uses by default for
      // RGB to YUV, so players reverse the same conversion.
      video_->colorspace = AVCOL_SPC_SMPTE170M;
      video_->color_primaries = AVCOL_PRI_SMPTE170M;
      video_->color_trc = AVCOL_TRC_SMPTE170M;
      video_->color_range = AVCOL_RANGE_MPEG;
      video_->gop_size = 140;
      av_opt_set(video_->priv_data, "preset", "veryfast", 0);
      av_opt_set(video_->priv_data, "crf", "18", 0);
    }
    // Containers such as MP4 keep codec headers once, outside the packets. The flag has to be set
    // before avcodec_open2() to have effect.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(video_, codec, nullptr);
    if (r < 0) return fail("the video encoder cannot be started (" + av_error(r) + ")");
    video_stream_ = add_stream(video_);
    if (!video_stream_) return fail("out of memory");
    video_stream_->sample_aspect_ratio = video_->sample_aspect_ratio;
    video_stream_->avg_frame_rate = video_->framerate;
    video_stream_->r_frame_rate = video_->framerate;
    picture_ = av_frame_alloc();
    if (!picture_) return fail("out of memory");
    picture_->format = video_->pix_fmt;
    picture_->width = kFilmWidth;
    picture_->height = kFilmHeight;
    // Needs the format and size set above to know how much to allocate.
    r = av_frame_get_buffer(picture_, 0);
    if (r < 0) return fail("out of memory");
    return true;
  }

  bool open_audio(bool lossless) {
    const AVCodec* codec = avcodec_find_encoder_by_name(lossless ? "flac" : "aac");
    if (!codec) return fail(std::string("FFmpeg has no ") + (lossless ? "FLAC" : "AAC") + " encoder");
    audio_ = avcodec_alloc_context3(codec);
    if (!audio_) return fail("out of memory");
    audio_->sample_rate = host::kFilmSoundRate;
    // One tick is one sample frame, so sound_pts_ counts samples.
    audio_->time_base = {1, host::kFilmSoundRate};
    av_channel_layout_default(&audio_->ch_layout, 2);
    // FLAC takes 16-bit integers, which keeps the samples exact; FFmpeg's AAC encoder takes planar
    // floats.
    audio_->sample_fmt = lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    if (!lossless) audio_->bit_rate = 192000;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(audio_, codec, nullptr);
    if (r < 0) return fail("the sound encoder cannot be started (" + av_error(r) + ")");
    audio_stream_ = add_stream(audio_);
    if (!audio_stream_) return fail("out of memory");
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // Output settings come first, then input. Both rates are kFilmSoundRate, so only the sample
    // format is converted.
    r = swr_alloc_set_opts2(&resample_, &audio_->ch_layout, audio_->sample_fmt, audio_->sample_rate, &stereo,
                            AV_SAMPLE_FMT_S16, host::kFilmSoundRate, 0, nullptr);
    if (r < 0 || swr_init(resample_) < 0) return fail("the sound cannot be converted");
    // The size is a starting one; av_audio_fifo_write() enlarges the queue when needed.
    fifo_ = av_audio_fifo_alloc(audio_->sample_fmt, 2, 1 << 16);
    sound_frame_ = av_frame_alloc();
    if (!fifo_ || !sound_frame_) return fail("out of memory");
    return true;
  }

  // ---- pictures ----

  // Each dot repeated by the whole-number step that fits the film, then a smooth scale of what
  // is left: a 320 x 200 picture becomes 960 x 600 by tripling, then 960 x 720. The lossless
  // film keeps to the machine's own colours instead: each dot is repeated to fill its share of
  // the film, a row or column more where the step is not whole.
  bool scale(const vpc::Image& picture) {
    // The encoder may still hold the last frame's buffer. This gives picture_ a buffer of its own
    // in that case, so drawing does not alter a frame waiting to be encoded.
    if (av_frame_make_writable(picture_) < 0) return fail("out of memory");
    return lossless_ ? repeat_dots(picture) : smooth(picture);
  }

  bool repeat_dots(const vpc::Image& picture) {
    // The column table depends only on the width and is rebuilt when that changes. At 720 dots,
    // film columns 0 to 5 take dots 0, 0, 1, 2, 3, 3.
    if (columns_from_ != picture.width) {
      columns_from_ = picture.width;
      column_of_.resize(kFilmWidth);
      for (int x = 0; x < kFilmWidth; ++x) column_of_[x] = x * picture.width / kFilmWidth;
    }
    const uint32_t* last_source = nullptr;
    uint8_t* last_row = nullptr;
    for (int y = 0; y < kFilmHeight; ++y) {
      const uint32_t* from = &picture.pixels[static_cast<std::size_t>(y * picture.height / kFilmHeight) * picture.width];
      uint8_t* row = picture_->data[0] + static_cast<std::ptrdiff_t>(y) * picture_->linesize[0];
      // Neighbouring film rows often come from the same line; the row already drawn is then copied
      // whole.
      if (from == last_source) {
        std::memcpy(row, last_row, kFilmWidth * 4);
      } else {
        auto* dots = reinterpret_cast<uint32_t*>(row);
        for (int x = 0; x < kFilmWidth; ++x) dots[x] = from[column_of_[x]];
      }
      last_source = from;
      last_row = row;
    }
    return true;
  }

  bool smooth(const vpc::Image& picture) {
    // Whole steps that still fit the film, and at least 1 for a larger picture: 640 x 200 gives 1
    // and 3, an intermediate picture of 640 x 600.
    const int kx = std::max(1, kFilmWidth / picture.width), ky = std::max(1, kFilmHeight / picture.height);
    const int w = picture.width * kx, h = picture.height * ky;
    const uint32_t* source = picture.pixels.data();
    if (kx > 1 || ky > 1) {
      stepped_.resize(static_cast<std::size_t>(w) * h);
      for (int y = 0; y < picture.height; ++y) {
        uint32_t* row = &stepped_[static_cast<std::size_t>(y) * ky * w];
        const uint32_t* from = &picture.pixels[static_cast<std::size_t>(y) * picture.width];
        // Widens one line in place, then copies it down to fill its ky rows.
        for (int x = 0; x < picture.width; ++x) std::fill_n(row + x * kx, kx, from[x]);
        for (int k = 1; k < ky; ++k) std::copy_n(row, w, row + static_cast<std::size_t>(k) * w);
      }
      source = stepped_.data();
    }
    // The scaler is kept while sizes and formats stay the same and is replaced when the machine
    // changes to a mode of another size.
    scaler_ = sws_getCachedContext(scaler_, w, h, AV_PIX_FMT_0RGB32, kFilmWidth, kFilmHeight, video_->pix_fmt,
                                   SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!scaler_) return fail("the picture cannot be scaled");
    const uint8_t* planes[] = {reinterpret_cast<const uint8_t*>(source)};
    const int strides[] = {w * 4};
    sws_scale(scaler_, planes, strides, 0, h, picture_->data, picture_->linesize);
    return true;
  }

  // ---- encoding ----

  bool drain_sound(bool all) {
    // An encoder that takes blocks of any length reports 0 as its frame size.
    const int size = audio_->frame_size > 0 ? audio_->frame_size : 4096;
    while (av_audio_fifo_size(fifo_) >= size || (all && av_audio_fifo_size(fifo_) > 0)) {
      const int n = std::min(size, av_audio_fifo_size(fifo_));
      // The encoder may keep the previous buffer, so each block gets a new one. Unreferencing also
      // resets the fields, which is why they are set again each time.
      av_frame_unref(sound_frame_);
      sound_frame_->nb_samples = n;
      sound_frame_->format = audio_->sample_fmt;
      sound_frame_->sample_rate = audio_->sample_rate;
      if (av_channel_layout_copy(&sound_frame_->ch_layout, &audio_->ch_layout) < 0 ||
          av_frame_get_buffer(sound_frame_, 0) < 0)
        return fail("out of memory");
      if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(sound_frame_->data), n) != n)
        return fail("the sound cannot be converted");
      sound_frame_->pts = sound_pts_;
      sound_pts_ += n;
      if (!encode(audio_, audio_stream_, sound_frame_)) return false;
    }
    return true;
  }

  // One frame in may give no packet, or several. A null frame starts the encoder's final drain,
  // after which it accepts no more frames; being told so twice is not an error.
  bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    int r = avcodec_send_frame(codec, frame);
    if (r < 0 && !(frame == nullptr && r == AVERROR_EOF)) return fail("cannot encode (" + av_error(r) + ")");
    AVPacket* packet = av_packet_alloc();
    if (!packet) return fail("out of memory");
    while ((r = avcodec_receive_packet(codec, packet)) >= 0) {
      // The muxer may have chosen its own time base. In Matroska's milliseconds, frame 70 becomes
      // 999.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Orders sound and video packets by time and takes over the packet's data, leaving the
      // packet blank for the next turn.
      r = av_interleaved_write_frame(format_, packet);
      if (r < 0) break;
    }
    av_packet_free(&packet);
    if (io_failed_) return fail_plain(file_.error());
    // EAGAIN means the encoder wants more input and EOF that it is fully drained; both are the
    // normal ways out of the loop.
    if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF) return fail(av_error(r));
    return true;
  }

  // Also runs after an open() that stopped half way, when some of the pointers are still null. The
  // streams go with format_.
  void release() {
    sws_freeContext(scaler_);
    swr_free(&resample_);
    if (fifo_) av_audio_fifo_free(fifo_);
    av_frame_free(&picture_);
    av_frame_free(&sound_frame_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    if (format_) avformat_free_context(format_);
    if (io_) {
      // The buffer is freed through the context, since FFmpeg may have replaced the one given to
      // it, and avio_context_free() does not free it.
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
  }

  std::string path_, error_;
  bool failed_ = false, finished_ = false, io_failed_ = false, lossless_ = false;
  host::OutputFile file_;
  // Where FFmpeg's next write goes; it lies before the end of the file while a header is being
  // rewritten.
  int64_t position_ = 0;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVFrame* sound_frame_ = nullptr;
  SwsContext* scaler_ = nullptr;
  SwrContext* resample_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  uint8_t* converted_[2] = {};
  std::vector<uint32_t> stepped_;
  std::vector<int> column_of_;  // the picture's column for each of the film's
  // The width column_of_ was built for. 0 matches no picture, as frame() turns away empty ones, so
  // the first picture builds the table.
  int columns_from_ = 0;
  int64_t video_pts_ = 0, sound_pts_ = 0;
};

}  // namespace

// The C linkage and default visibility keep the name findable by the string open_film() looks up.
// The caller owns the returned film and deletes it through Film's virtual destructor.
extern "C" __attribute__((visibility("default"))) host::Film* artpack_open_film(const host::FilmSettings* settings,
                                                                              std::string* error) {
  av_log_set_level(AV_LOG_ERROR);
  auto film = std::make_unique<FfmpegFilm>();
  if (!film->open(*settings)) {
    *error = film->error();
    return nullptr;
  }
  return film.release();
}
