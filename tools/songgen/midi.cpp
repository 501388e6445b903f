// A standard MIDI file (format 0, or format 1 with the notes on one track) to sounds: where
// notes overlap the highest one sounds, and a note struck again starts a new sound.
#include <algorithm>
#include <map>

#include "tools/songgen/song.h"

namespace songgen {

namespace {

// A key press or release, timed in ticks from the start of the track rather than from the previous
// event.
struct NoteEvent {
  uint32_t tick;
  bool on;
  int key;
};

// Used for one read() call. Tempo changes from all tracks collect in tempo_ while the single track
// with notes ends up in notes_; ticks become seconds only after the last track, since a tempo
// change may stand in a different track from the notes.
class MidiReader {
 public:
  MidiReader(const std::vector<uint8_t>& bytes, const std::string& name) : d_(bytes), name_(name) {}

  std::vector<Sound> read() {
    // 14 bytes are the 8-byte chunk head and the three header words, so the reads below stay in
    // bounds. be16() and be32() check nothing themselves.
    if (d_.size() < 14 || !tag_at(0, "MThd")) fail("not a standard MIDI file (no MThd header)");
    const uint32_t header_length = be32(4);
    const int format = be16(8), tracks = be16(10), division = be16(12);
    if (format == 2) fail("a format 2 MIDI file holds separate songs; save it as format 0 or 1");
    if (division & 0x8000) fail("the file counts time in SMPTE frames; save it with ticks per quarter note");
    if (division == 0) fail("the header gives 0 ticks per quarter note");
    ticks_per_quarter_ = division;
    // Uses the stated header length, so a header longer than 6 bytes is skipped whole.
    std::size_t pos = 8 + header_length;
    int track_with_notes = -1;
    for (int t = 1; t <= tracks; ++t) {
      if (pos + 8 > d_.size() || !tag_at(pos, "MTrk"))
        fail("track " + std::to_string(t) + " is missing or cut short");
      const uint32_t length = be32(pos + 4);
      if (pos + 8 + length > d_.size()) fail("track " + std::to_string(t) + " is cut short");
      std::vector<NoteEvent> notes;
      read_track(pos + 8, pos + 8 + length, t, notes);
      if (!notes.empty()) {
        if (track_with_notes > 0)
          fail("tracks " + std::to_string(track_with_notes) + " and " + std::to_string(t) +
               " both hold notes; the speaker plays one track");
        track_with_notes = t;
        notes_ = std::move(notes);
      }
      pos += 8 + length;
    }
    if (notes_.empty()) fail("no notes");
    return sounds(track_with_notes);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const { throw SongError{name_ + ": " + what}; }
  bool tag_at(std::size_t at, const char* tag) const { return std::equal(tag, tag + 4, d_.begin() + at); }
  uint32_t be16(std::size_t at) const { return uint32_t{d_[at]} << 8 | d_[at + 1]; }
  uint32_t be32(std::size_t at) const { return be16(at) << 16 | be16(at + 2); }

  // Each byte carries 7 bits, high bits first, and a set top bit means another follows: 83h 60h is
  // 3 * 128 + 96 = 480. Leaves pos after the number.
  uint32_t vlq(std::size_t& pos, std::size_t end, int track) const {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos >= end) fail("track " + std::to_string(track) + " ends inside an event");
      const uint8_t b = d_[pos++];
      value = value << 7 | (b & 0x7F);
      if (!(b & 0x80)) return value;
    }
    fail("track " + std::to_string(track) + " holds a number longer than four bytes");
  }

  void read_track(std::size_t pos, std::size_t end, int track, std::vector<NoteEvent>& notes) {
    uint32_t tick = 0;
    uint8_t status = 0;
    const auto need = [&](std::size_t n) {
      if (pos + n > end) fail("track " + std::to_string(track) + " ends inside an event");
    };
    while (pos < end) {
      tick += vlq(pos, end, track);
      need(1);
      // Running status: a byte below 80h is already data, and the previous channel status applies
      // again.
      if (d_[pos] & 0x80)
        status = d_[pos++];
      else if (status == 0)
        fail("track " + std::to_string(track) + " starts with data and no status");
      if (status == 0xFF) {
        need(1);
        const uint8_t type = d_[pos++];
        const uint32_t length = vlq(pos, end, track);
        need(length);
        // Microseconds per quarter note in three bytes: 07 A1 20 is 500000, or 120 beats a minute.
        // A later change at the same tick replaces the earlier one.
        if (type == 0x51 && length == 3) tempo_[tick] = be16(pos) << 8 | d_[pos + 2];
        pos += length;
        if (type == 0x2F) return;
        // Meta and system exclusive events end running status, so the next event must bring its
        // own.
        status = 0;
      } else if (status == 0xF0 || status == 0xF7) {
        const uint32_t length = vlq(pos, end, track);
        need(length);
        pos += length;
        status = 0;
      } else {
        const uint8_t kind = status & 0xF0;
        // Program change and channel pressure have one data byte, notes and controllers two.
        const std::size_t data = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        need(data);
        if (kind == 0x90 || kind == 0x80)
          notes.push_back(NoteEvent{tick, kind == 0x90 && d_[pos + 1] > 0, d_[pos]});
        pos += data;
      }
    }
  }

  // Adds up the stretches between tempo changes, starting from MIDI's default of 500000. At 480
  // ticks per quarter with 250000 set at tick 480, tick 960 falls at 0.5 + 0.25 = 0.75 seconds.
  double seconds_at(uint32_t tick) const {
    double seconds = 0;
    uint32_t from = 0, us_per_quarter = 500000;
    for (const auto& [at, tempo] : tempo_) {
      if (at >= tick) break;
      seconds += double(at - from) * us_per_quarter / 1e6 / ticks_per_quarter_;
      from = at, us_per_quarter = tempo;
    }
    return seconds + double(tick - from) * us_per_quarter / 1e6 / ticks_per_quarter_;
  }

  std::vector<Sound> sounds(int track) {
    std::stable_sort(notes_.begin(), notes_.end(), [](const NoteEvent& a, const NoteEvent& b) {
      // Releases come before presses at the same tick, so a key let go and struck again drops out
      // of held first instead of being counted twice.
      return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
    });
    std::vector<Sound> out;
    std::map<int, int> held;  // key -> how many times it is held
    int current = -1;
    uint32_t since = 0;
    // Ends the sound running since the last change, a rest if current is -1. It reads current, so
    // it must run before current is updated; a stretch of no ticks adds nothing.
    const auto close = [&](uint32_t tick) {
      if (tick > since) {
        const std::string where =
            name_ + ": track " + std::to_string(track) + ", tick " + std::to_string(since);
        out.push_back(Sound{seconds_at(tick) - seconds_at(since), current, 0, where});
      }
      since = tick;
    };
    for (std::size_t i = 0; i < notes_.size();) {
      const uint32_t tick = notes_[i].tick;
      bool struck_top = false;
      // Takes in all events of a tick before choosing the top key, so a chord yields one sound,
      // not one for each of its notes.
      for (; i < notes_.size() && notes_[i].tick == tick; ++i) {
        const NoteEvent& e = notes_[i];
        if (e.on) {
          ++held[e.key];
        } else if (auto it = held.find(e.key); it != held.end() && --it->second == 0) {
          held.erase(it);
        }
        if (e.on && (held.rbegin()->first == e.key)) struck_top = true;
      }
      const int top = held.empty() ? -1 : held.rbegin()->first;
      // With key 60 held from tick 0 to 1440 and key 64 from 480 to 960, the sounds are 60, 64,
      // 60. A new press of the top key also splits, though the key stays the same.
      if (top != current || struck_top) {
        close(tick);
        current = top;
      }
    }
    // Adds the last stretch if the final event left the top key unchanged; otherwise since already
    // equals this tick.
    close(notes_.back().tick);
    return out;
  }

  // References, not copies: the caller's bytes and name must outlive the reader.
  const std::vector<uint8_t>& d_;
  const std::string& name_;
  int ticks_per_quarter_ = 480;
  std::map<uint32_t, uint32_t> tempo_;
  std::vector<NoteEvent> notes_;
};

}  // namespace

std::vector<Sound> read_midi(const std::vector<uint8_t>& bytes, const std::string& name) {
  return MidiReader(bytes, name).read();
}

}  // namespace songgen
