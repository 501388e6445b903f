/*
 * Plays digitised sound by virtual time: nothing runs per sample; catch_up() takes the frames due
 * by a given time from DMA and passes them to the stream through play(). Port writes collect a
 * command and its arguments, run_command() carries it out, and start() sets up the one transfer
 * held in xfer_. A single scheduler event marks the end of each block, where block_ended() raises
 * the interrupt and either extends the transfer or stops it. Code that changes volume, rate or
 * transfer state calls catch_up() first, so that frames already due are played under the old
 * settings.
 */
#include "platform/devices/sb16.h"

#include <algorithm>
#include <cstdio>

#include "platform/program.h"

namespace vpc {

namespace {

constexpr uint16_t kMixerIndex = 0x4, kMixerData = 0x5, kReset = 0x6, kReadData = 0xA, kWrite = 0xC,
                   kReadStatus = 0xE, kAck16 = 0xF;
// Bits of pending_, in the same places as in the mixer's interrupt status register, which shows
// pending_ masked with 03h.
constexpr uint8_t kIrq8 = 0x01, kIrq16 = 0x02;

// Argument bytes that follow each command; a command not listed takes none.
int arguments_of(uint8_t c) {
  // Commands that do nothing in run_command(), such as 74h, are still counted here; otherwise
  // their argument bytes would be run as commands.
  if (c >= 0xB0 && c <= 0xCF) return 3;
  switch (c) {
    case 0x10:
    case 0x38:
    case 0x40:
    case 0xE0:
    case 0xE4: return 1;
    case 0x14:
    case 0x16:
    case 0x17:
    case 0x24:
    case 0x41:
    case 0x42:
    case 0x48:
    case 0x74:
    case 0x75:
    case 0x76:
    case 0x77:
    case 0x80: return 2;
    default: return 0;
  }
}

std::string hex_command(uint8_t c) {
  char s[8];
  std::snprintf(s, sizeof s, "%02Xh", c);
  return s;
}

}  // namespace

Sb16::Sb16(Wiring wiring) : wiring_(std::move(wiring)) {
  // The handler keeps this pointer, so the card must stay at its address for as long as the
  // scheduler may fire the event.
  if (wiring_.scheduler) wiring_.scheduler->on(Event::sb16_block, [this](Nanos due) { block_ended(due); });
}

void Sb16::attach(PortBus& bus) {
  // 220h-223h and 228h-229h are the FM chip's.
  bus.claim(kBase + 0x4, kBase + 0x7, this);
  bus.claim(kBase + 0xA, kBase + 0xF, this);
}

// The time at which a frame counted from the anchor is due, rounded up so that catch_up(), which
// rounds down, has reached the frame at that time. At 22050 Hz frame 1 is due at 45351.47 ns:
// 45352 gives one whole frame, where 45351 would give none and leave a block's last frame untaken
// when its event fires.
Nanos Sb16::frame_time(uint64_t frame) const {
  const auto rate = static_cast<__int128>(std::max<uint32_t>(xfer_.rate, 1));
  return xfer_.anchor + static_cast<Nanos>((static_cast<__int128>(frame) * kSecond + rate - 1) / rate);
}

// The older commands set a byte rate, which stereo shares between two sides: 22222 bytes a second
// is 11111 stereo frames.
uint32_t Sb16::legacy_frame_rate() const {
  return std::max<uint32_t>(mixer_.pro_stereo() ? rate_ / 2 : rate_, 1);
}

// ---- ports ----------------------------------------------------------------------------------

uint8_t Sb16::read_port(uint16_t port, Nanos t) {
  switch (port - kBase) {
    case kMixerIndex: return mixer_.selected();
    case kMixerData: return mixer_.read(pending_);
    case kReadData:
      // With nothing queued the last byte is given again.
      if (!output_.empty()) {
        last_read_ = output_.front();
        output_.pop_front();
      }
      return last_read_;
    case kWrite: return 0x7F;  // ready for a command
    case kReadStatus:
      catch_up(t);
      // Reading the status is itself the acknowledge of the 8-bit interrupt; the 16-bit one stays
      // pending until its own port is read.
      pending_ &= static_cast<uint8_t>(~kIrq8);
      // Bit 7 tells the program that an answer waits at the read port.
      return output_.empty() ? 0x7F : 0xFF;
    case kAck16:
      catch_up(t);
      pending_ &= static_cast<uint8_t>(~kIrq16);
      return 0xFF;
    default: return 0xFF;
  }
}

void Sb16::write_port(uint16_t port, uint8_t value, Nanos t) {
  switch (port - kBase) {
    case kMixerIndex: mixer_.select(value); return;
    case kMixerData:
      // The volumes change for what plays from now on.
      catch_up(t);
      mixer_.write(value);
      if (wiring_.fm_volume)
        wiring_.fm_volume(t, mixer_.master(0) * mixer_.fm(0), mixer_.master(1) * mixer_.fm(1));
      return;
    case kReset:
      // A reset takes two writes: bit 0 set, then clear. A clear without a set before it does
      // nothing.
      if (value & 1) {
        in_reset_ = true;
      } else if (in_reset_) {
        in_reset_ = false;
        reset_dsp(t);
      }
      return;
    case kWrite: command(value, t); return;
    default: return;
  }
}

void Sb16::raise(int which) {
  // The bit is kept in pending_ even when the mixer has no interrupt line chosen; then no request
  // goes out.
  const bool was = pending_ & which;
  pending_ |= static_cast<uint8_t>(which);
  // The line stays up until the program acknowledges it; only its rising edge is a request.
  if (!was && wiring_.raise_irq && mixer_.irq() >= 0) wiring_.raise_irq(mixer_.irq());
}

// ---- commands -------------------------------------------------------------------------------

void Sb16::reset_dsp(Nanos t) {
  // stop() comes first because it needs the transfer's state to take its last frames and trace its
  // end. Clearing the signature afterwards makes the next transfer traced in full, even if it is
  // like the last one. The sample rate, block size and test register are left as they were.
  stop(t);
  trace_repeats(t);
  last_signature_.clear();
  output_.clear();
  answer(0xAA);
  high_speed_ = false;
  speaker_ = false;
  args_needed_ = 0;
  args_.clear();
  pending_ = 0;
  // Needed besides stop(), which returns at once when no transfer is active: a level set by
  // command 10h would otherwise stay on the output.
  play(t, 0, 0, 0);
  held_left_ = held_right_ = 0;
}

void Sb16::command(uint8_t value, Nanos t) {
  if (high_speed_) return;  // until a reset
  // Until the count runs out each byte is an argument, whatever its value. Thus 48h, FFh, 07h runs
  // once, at the third byte, and sets the block size to 07FFh.
  if (args_needed_ > 0) {
    args_.push_back(value);
    if (--args_needed_ == 0) run_command(t);
    return;
  }
  command_ = value;
  args_.clear();
  args_needed_ = arguments_of(value);
  if (args_needed_ == 0) run_command(t);
}

void Sb16::run_command(Nanos t) {
  const uint8_t c = command_;
  // Both readers index args_ unchecked, so arguments_of() must promise at least the bytes that a
  // command reads here.
  const auto word = [this](std::size_t at) { return static_cast<uint16_t>(args_[at] | args_[at + 1] << 8); };
  const auto word_high_first = [this] { return static_cast<uint16_t>(args_[0] << 8 | args_[1]); };
  if (c >= 0xB0 && c <= 0xCF) {
    // The SB16's own transfers: bit 3 records instead of playing (not on this card), bit 2
    // auto-initialises; the mode byte says stereo (20h) and signed (10h).
    if (c & 0x08) return;
    // Example: C6h, 20h, FFh, 03h is 8-bit, auto-initialised, stereo and unsigned, with 03FFh + 1
    // = 1024 samples, which start() turns into 512 frames.
    const uint8_t mode = args_[0];
    start(c, c < 0xC0, mode & 0x20, mode & 0x10, c & 0x04, word(1) + 1u, t);
    return;
  }
  switch (c) {
    case 0x10: {  // a sample straight to the converter
      catch_up(t);
      // Centres the unsigned byte on zero and scales it to 16 bits: 80h gives 0, FFh gives 32512,
      // 00h gives -32768.
      const int32_t s = (args_[0] - 128) * 256;
      held_left_ = static_cast<int32_t>(s * mixer_.master(0) * mixer_.voice(0));
      held_right_ = static_cast<int32_t>(s * mixer_.master(1) * mixer_.voice(1));
      play(t, held_left_, held_right_, 0);
      return;
    }
    case 0x14: start(c, false, mixer_.pro_stereo(), false, false, word(0) + 1u, t); return;
    case 0x1C: start(c, false, mixer_.pro_stereo(), false, true, block_size_ + 1u, t); return;
    case 0x90:
    case 0x91:
      start(c, false, mixer_.pro_stereo(), false, c == 0x90, block_size_ + 1u, t);
      // Set after start(), whose stop() clears the flag when the transfer it ends was a 91h.
      high_speed_ = c == 0x90;
      return;
    case 0x80: start(c, false, false, false, false, word(0) + 1u, t); return;
    case 0x20: answer(0x80); return;  // the input is silent
    case 0x40:
      catch_up(t);
      // The fastest the DSP goes: 8-bit stereo at 44.1 kHz in high-speed mode.
      rate_ = std::min(1'000'000u / (256u - args_[0]), 90'909u);
      if (xfer_.active && xfer_.legacy) {
        reanchor(t);
        xfer_.rate = legacy_frame_rate();
      }
      return;
    case 0x41:
    case 0x42:
      catch_up(t);
      // These commands send the high byte first, unlike the block sizes: 56h, 22h is 22050.
      rate_ = std::clamp<uint32_t>(word_high_first(), 5000, 45000);
      if (xfer_.active) {
        reanchor(t);
        xfer_.rate = xfer_.legacy ? legacy_frame_rate() : rate_;
      }
      return;
    case 0x48: block_size_ = word(0); return;
    case 0xD0: set_pause(false, true, t); return;
    case 0xD4: set_pause(false, false, t); return;
    case 0xD5: set_pause(true, true, t); return;
    case 0xD6: set_pause(true, false, t); return;
    case 0xD9:
    case 0xDA:
      // The transfer ends with the block it is in.
      if (xfer_.active && xfer_.bits16 == (c == 0xD9)) xfer_.exit_after_block = true;
      return;
    case 0xD1: speaker_ = true; return;
    case 0xD3: speaker_ = false; return;
    case 0xD8: answer(speaker_ ? 0xFF : 0x00); return;
    case 0xE0: answer(static_cast<uint8_t>(~args_[0])); return;
    case 0xE1:
      answer(kVersionMajor);
      answer(kVersionMinor);
      return;
    case 0xE4: test_register_ = args_[0]; return;
    case 0xE8: answer(test_register_); return;
    case 0xF2: raise(kIrq8); return;
    case 0xF3: raise(kIrq16); return;
    default: return;  // MIDI, ADPCM and recording: taken, and nothing happens
  }
}

// ---- transfers ------------------------------------------------------------------------------

void Sb16::start(uint8_t command, bool bits16, bool stereo, bool is_signed, bool auto_init, uint32_t units,
                 Nanos t) {
  // The old transfer must be ended before xfer_ is overwritten: its due frames are taken and its
  // end is traced from there.
  stop(t);
  Transfer& x = xfer_;
  x = Transfer{};
  x.active = true;
  x.command = command;
  x.bits16 = bits16;
  x.stereo = stereo;
  x.is_signed = is_signed;
  x.auto_init = auto_init;
  x.silence = command == 0x80;
  x.legacy = command < 0xB0;
  const int channels = stereo ? 2 : 1;
  // 16-bit samples go over the 8-bit channel, two bytes each, when no 16-bit channel is chosen.
  x.channel = bits16 && mixer_.dma16() >= 0 ? mixer_.dma16() : mixer_.dma8();
  const int unit_bytes = x.channel >= 4 ? 2 : 1;
  x.units_per_frame = std::max(1, channels * (bits16 ? 2 : 1) / unit_bytes);
  // The size counts samples, not bytes: 2048 in stereo are 1024 frames. The minimum of 1 keeps an
  // auto-initialised block from ending at the very time it began.
  x.block_frames = std::max<uint32_t>(units / static_cast<uint32_t>(channels), 1);
  x.rate = x.legacy ? legacy_frame_rate() : std::max<uint32_t>(rate_, 1);
  x.anchor = t;
  x.block_end = x.block_frames;
  schedule_block_end();
  trace_start(t);
}

std::string Sb16::signature() const {
  const Transfer& x = xfer_;
  return hex_command(x.command) + (x.bits16 ? " 16" : " 8") + (x.stereo ? " stereo" : " mono") +
         (x.is_signed ? " signed " : " unsigned ") + std::to_string(x.rate) + " " +
         std::to_string(x.block_frames) + " " + std::to_string(x.channel);
}

// A transfer like the one before, started as soon as that one ended (a driver that plays
// block after block with single-cycle commands), is counted and not traced again; the count is
// told when something else starts.
void Sb16::trace_start(Nanos t) {
  if (!wiring_.trace) return;
  const std::string sig = signature();
  if (sig == last_signature_ && last_end_ != kNever && t - last_end_ <= kRepeatGap) {
    ++repeats_;
    xfer_.quiet = true;
    return;
  }
  // The count belongs to the earlier transfer, so it is told before the new start is traced.
  trace_repeats(t);
  last_signature_ = sig;
  const Transfer& x = xfer_;
  TraceEvent e{t, "dsp", {{"transfer", std::string("start")}, {"command", hex_command(x.command)}}};
  e.fields.emplace_back("bits", int64_t{x.bits16 ? 16 : 8});
  e.fields.emplace_back("stereo", x.stereo);
  e.fields.emplace_back("signed", x.is_signed);
  e.fields.emplace_back("auto_init", x.auto_init);
  e.fields.emplace_back("rate", int64_t{x.rate});
  e.fields.emplace_back("block_frames", int64_t{x.block_frames});
  if (!x.silence) e.fields.emplace_back("dma", int64_t{x.channel});
  wiring_.trace(e);
}

void Sb16::trace_repeats(Nanos t) {
  if (repeats_ == 0 || !wiring_.trace) return;
  wiring_.trace({t,
                 "dsp",
                 {{"transfer", std::string("repeated")},
                  {"times", static_cast<int64_t>(repeats_)},
                  {"last_end_ms", static_cast<double>(last_end_) / 1e6}}});
  repeats_ = 0;
}

void Sb16::stop(Nanos t) {
  if (!xfer_.active) return;
  catch_up(t);
  // The blocks of an auto-initialised transfer are told as one number when it ends.
  if (wiring_.trace && !xfer_.quiet) {
    wiring_.trace({t,
                   "dsp",
                   {{"transfer", std::string("end")},
                    {"command", hex_command(xfer_.command)},
                    {"blocks", static_cast<int64_t>(xfer_.blocks)}}});
  }
  last_end_ = t;
  xfer_.active = false;
  // The repeats are told once none has followed for a while.
  if (wiring_.scheduler) {
    // With no block left to time, the event serves as a timeout: block_ended() finds no active
    // transfer and tells the repeats. The extra 1 puts it just past the longest gap that
    // trace_start() still accepts.
    if (repeats_ > 0) {
      wiring_.scheduler->schedule(Event::sb16_block, t + kRepeatGap + 1);
    } else {
      wiring_.scheduler->cancel(Event::sb16_block);
    }
  }
  play(t, held_left_ = 0, held_right_ = 0, 0);
  if (xfer_.command == 0x91) high_speed_ = false;
}

void Sb16::schedule_block_end() {
  if (wiring_.scheduler) wiring_.scheduler->schedule(Event::sb16_block, frame_time(xfer_.block_end));
}

void Sb16::reanchor(Nanos t) {
  // Frames count afresh from t, so the rest of the block plays at the new rate.
  xfer_.block_end -= xfer_.frames;
  xfer_.frames = 0;
  xfer_.anchor = t;
}

void Sb16::set_pause(bool bits16, bool paused, Nanos t) {
  // A pause or resume for the other sample width, or one that changes nothing, is ignored.
  if (!xfer_.active || xfer_.bits16 != bits16 || xfer_.paused == paused) return;
  // Must run before the flag changes. When pausing it takes the frames due so far; when resuming
  // the flag is still set, so it takes nothing, and reanchor() then drops the paused time from the
  // count.
  catch_up(t);
  xfer_.paused = paused;
  if (paused) {
    if (wiring_.scheduler) wiring_.scheduler->cancel(Event::sb16_block);
    play(t, held_left_, held_right_, 0);
    return;
  }
  reanchor(t);
  schedule_block_end();
}

void Sb16::block_ended(Nanos t) {
  if (!xfer_.active) return trace_repeats(t);
  if (xfer_.paused) return;
  // The block's last frames are read before the interrupt is raised, since the program may refill
  // the buffer in answer to it.
  catch_up(t);
  ++xfer_.blocks;
  raise(xfer_.bits16 ? kIrq16 : kIrq8);
  if (!xfer_.auto_init || xfer_.exit_after_block) {
    stop(t);
    return;
  }
  // The older auto-initialised commands take the block size again for each block.
  if (xfer_.legacy && !xfer_.silence)
    xfer_.block_frames = std::max<uint32_t>((block_size_ + 1u) / (xfer_.stereo ? 2 : 1), 1);
  // The end moves on from the same anchor, so the rounding in frame_time() does not add up from
  // block to block.
  xfer_.block_end += xfer_.block_frames;
  schedule_block_end();
}

void Sb16::catch_up(Nanos t) {
  Transfer& x = xfer_;
  // A time before the anchor would make the difference negative, and the unsigned frame count
  // huge.
  if (!x.active || x.paused || t <= x.anchor) return;
  // The product needs 128 bits: at 90909 frames a second it would pass 64 signed bits after about
  // 28 hours from the anchor.
  const auto reached = static_cast<uint64_t>(static_cast<__int128>(t - x.anchor) * x.rate / kSecond);
  // Frames beyond the block wait until block_ended() has moved block_end.
  const uint64_t until = std::min(reached, x.block_end);
  while (x.frames < until) {
    // Counted before it is taken, so the first frame falls one period after the anchor and the
    // last exactly at the block's end.
    ++x.frames;
    take_frame(frame_time(x.frames));
  }
}

void Sb16::take_frame(Nanos t) {
  Transfer& x = xfer_;
  int32_t s[2] = {0, 0};
  if (!x.silence && wiring_.dma && x.channel >= 0) {
    uint8_t bytes[8] = {};
    // A short read still uses up the frame in catch_up(), so the block ends and interrupts on time
    // even with the channel masked.
    const std::size_t got =
        wiring_.dma->read(x.channel, bytes, static_cast<std::size_t>(x.units_per_frame), t);
    // A channel that gives nothing (masked, or at the end of its count) leaves the level held.
    if (got < static_cast<std::size_t>(x.units_per_frame)) return;
    const int channels = x.stereo ? 2 : 1;
    for (int c = 0; c < channels; ++c) {
      if (x.bits16) {
        auto v = static_cast<uint16_t>(bytes[2 * c] | bytes[2 * c + 1] << 8);
        // Flipping the top bit turns unsigned into signed: 8000h becomes 0 and FFFFh becomes
        // 32767. The 8-bit case does the same with 80h, then scales by 256.
        if (!x.is_signed) v ^= 0x8000;
        s[c] = static_cast<int16_t>(v);
      } else {
        uint8_t v = bytes[c];
        if (!x.is_signed) v ^= 0x80;
        s[c] = static_cast<int8_t>(v) * 256;
      }
    }
    if (channels == 1) s[1] = s[0];
  }
  // The gains are read anew for each frame; writes to the mixer's data port catch up first, so a
  // change reaches only later frames.
  held_left_ = static_cast<int32_t>(s[0] * mixer_.master(0) * mixer_.voice(0));
  held_right_ = static_cast<int32_t>(s[1] * mixer_.master(1) * mixer_.voice(1));
  play(t, held_left_, held_right_, static_cast<Nanos>(kSecond / std::max<uint32_t>(x.rate, 1)));
}

StateFields Sb16::state() const {
  StateFields f;
  f.emplace_back("dsp_version", std::to_string(kVersionMajor) + ".0" + std::to_string(kVersionMinor));
  f.emplace_back("irq", int64_t{mixer_.irq()});
  f.emplace_back("dma8", int64_t{mixer_.dma8()});
  f.emplace_back("dma16", int64_t{mixer_.dma16()});
  f.emplace_back("playing", xfer_.active && !xfer_.paused);
  f.emplace_back("paused", xfer_.active && xfer_.paused);
  if (xfer_.active) {
    f.emplace_back("command", hex_command(xfer_.command));
    f.emplace_back("bits", int64_t{xfer_.bits16 ? 16 : 8});
    f.emplace_back("stereo", xfer_.stereo);
    f.emplace_back("auto_init", xfer_.auto_init);
    f.emplace_back("rate", int64_t{xfer_.rate});
    f.emplace_back("blocks", static_cast<int64_t>(xfer_.blocks));
  }
  f.emplace_back("speaker", speaker_);
  f.emplace_back("pending_irq", int64_t{pending_});
  // Left-side levels only, as steps from 0 to 31: a register of F8h shows as 31, C0h as 24.
  f.emplace_back("master", int64_t{mixer_.reg(0x30) >> 3});
  f.emplace_back("voice", int64_t{mixer_.reg(0x32) >> 3});
  f.emplace_back("fm", int64_t{mixer_.reg(0x34) >> 3});
  return f;
}

}  // namespace vpc
