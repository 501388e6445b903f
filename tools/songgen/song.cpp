// Sounds to note records, and the records to the bytes the intro plays.
#include "tools/songgen/song.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>

namespace songgen {

// Key 60 gives index 0 and 60 / 12 - 1 = 4, so "C4". The key must not be negative, since the
// remainder would then index before the table; to_records calls this only for sounded keys.
std::string key_name(int key) {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return kNames[key % 12] + std::to_string(key / 12 - 1);
}

std::vector<NoteRecord> to_records(const std::vector<Sound>& sounds) {
  std::vector<NoteRecord> records;
  double end_seconds = 0;
  long long placed_ticks = 0;
  for (const Sound& s : sounds) {
    if (s.key >= 0 && (s.key < kLowestKey || s.key > kHighestKey))
      throw SongError{s.where + ": note " + key_name(s.key) + " is outside the speaker's range, " +
                      key_name(kLowestKey) + " to " + key_name(kHighestKey)};
    end_seconds += s.seconds;
    // Rounds the running end, not each length, so rounding errors do not add up. Half-second
    // sounds end at 9.10, 18.21, 27.31, 36.41 and 45.52 ticks, which gives lengths of 9, 9, 9, 9
    // and 10.
    long long ticks = std::llround(end_seconds * kTicksPerSecond) - placed_ticks;
    // The raised tick still counts in placed_ticks, so later sounds give it back by coming out
    // shorter.
    if (ticks < 1) ticks = 1;
    placed_ticks += ticks;
    // A length past what one record holds goes on in further records of the same sound.
    while (ticks > 0) {
      const long long part = std::min<long long>(ticks, kMaxTicksPerNote);
      NoteRecord r;
      if (s.key >= 0) {
        r.octave = static_cast<uint8_t>((s.key - kLowestKey) / 12);
        // Pitch starts at 1 because 0 marks a rest: key 69 is 45 above the lowest, so octave 3,
        // pitch 10. A rest keeps the record's zeros.
        r.pitch = static_cast<uint8_t>((s.key - kLowestKey) % 12 + 1);
        r.articulation = static_cast<uint8_t>(s.articulation);
      }
      r.duration = static_cast<uint16_t>(part * kUnitsPerTick);
      records.push_back(r);
      ticks -= part;
    }
    // Counts records, not sounds, as one long sound may have been split into several.
    if (records.size() > static_cast<std::size_t>(kMaxNotes))
      throw SongError{s.where + ": the song is longer than the " + std::to_string(kMaxNotes) +
                      " notes the intro holds"};
  }
  return records;
}

// Takes at most kMaxNotes records, the limit to_records enforces; the unused tail stays zero.
std::vector<uint8_t> song_bytes(const std::vector<NoteRecord>& records) {
  std::vector<uint8_t> bytes(kSongBytes, 0);
  bytes[20] = static_cast<uint8_t>(records.size() & 0xFF);
  bytes[21] = static_cast<uint8_t>(records.size() >> 8);
  std::size_t at = kHeaderBytes;
  for (const NoteRecord& r : records) {
    bytes[at] = r.octave;
    // Pitch 10 with articulation 1 packs to 0xA1.
    bytes[at + 1] = static_cast<uint8_t>(r.pitch << 4 | r.articulation);
    bytes[at + 2] = static_cast<uint8_t>(r.duration & 0xFF);
    bytes[at + 3] = static_cast<uint8_t>(r.duration >> 8);
    at += 4;
  }
  return bytes;
}

std::vector<NoteRecord> read_song_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SongError{"cannot read " + path};
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Only the path is lowered, so the tail must be given in lower case.
  const auto ends_with = [&](const std::string& tail) {
    if (path.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(path[path.size() - tail.size() + i])) != tail[i])
        return false;
    return true;
  };
  if (ends_with(".mid") || ends_with(".midi")) return to_records(read_midi(bytes, path));
  if (ends_with(".play")) return to_records(read_play(std::string(bytes.begin(), bytes.end()), path));
  throw SongError{path + ": a song is a standard MIDI file (.mid) or PLAY notation (.play)"};
}

}  // namespace songgen
