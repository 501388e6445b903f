// The intro's speaker song, made from a standard MIDI file or from the music notation of the
// BASIC PLAY statement. The intro's player reads a 36-byte header (the note count at offset 20)
// and four bytes a note: octave, pitch and articulation, duration in 48ths of a timer tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace songgen {

constexpr int kHeaderBytes = 36;
constexpr int kSongBytes = 10000;
constexpr int kMaxNotes = (kSongBytes - kHeaderBytes) / 4;
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
constexpr int kUnitsPerTick = 48;
constexpr int kMaxTicksPerNote = 12287 / kUnitsPerTick;

// A sound or a rest as the sources give it: a length in seconds. key is the MIDI key number
// (60 is middle C, the intro's octave 3 pitch 1), or -1 for a rest.
struct Sound {
  double seconds = 0;
  int key = -1;
  int articulation = 0;  // 0 sounds the whole length ... 10 off at the first tick
  std::string where;     // the place in the source, for messages
};

// One note record as the intro's player reads it.
struct NoteRecord {
  uint8_t octave = 0;
  uint8_t pitch = 0;  // 1-12 semitone 0-11 above the octave's C, 0 a rest
  uint8_t articulation = 0;
  uint16_t duration = 0;
  bool operator==(const NoteRecord&) const = default;
};

// A fault in the source, said in its own terms (line and column, or track and tick).
struct SongError {
  std::string message;
};

// The lowest and highest keys the player's octaves 0-8 reach.
constexpr int kLowestKey = 24;
constexpr int kHighestKey = 24 + 9 * 12 - 1;
std::string key_name(int key);

std::vector<Sound> read_play(const std::string& text, const std::string& name);
std::vector<Sound> read_midi(const std::vector<uint8_t>& bytes, const std::string& name);

// Places the sounds on whole timer ticks, keeping the song in time as a whole: each note ends
// at the tick nearest its end in the source, and lasts at least one tick.
std::vector<NoteRecord> to_records(const std::vector<Sound>& sounds);
std::vector<uint8_t> song_bytes(const std::vector<NoteRecord>& records);

// Reads a .mid or a .play file by its name's ending.
std::vector<NoteRecord> read_song_file(const std::string& path);

}  // namespace songgen
