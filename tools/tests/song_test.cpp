// Speaker songs from a MIDI file and from PLAY notation: the note records they give, and what
// the intro then sends to the speaker.
#include "tools/songgen/song.h"

#include <gtest/gtest.h>

#include <cmath>

#include "loader/tests/fixture.h"

namespace {

using songgen::NoteRecord;

std::vector<uint8_t> vlq(uint32_t n) {
  std::vector<uint8_t> out{static_cast<uint8_t>(n & 0x7F)};
  while (n >>= 7) out.insert(out.begin(), static_cast<uint8_t>((n & 0x7F) | 0x80));
  return out;
}

// A format 0 file of 96 ticks a quarter note at the default 120 beats a minute; each event is
// (delta ticks, status, key).
std::vector<uint8_t> midi_file(const std::vector<std::array<int, 3>>& events) {
  std::vector<uint8_t> track;
  for (const auto& [delta, status, key] : events) {
    const auto d = vlq(static_cast<uint32_t>(delta));
    track.insert(track.end(), d.begin(), d.end());
    track.insert(track.end(), {static_cast<uint8_t>(status), static_cast<uint8_t>(key), 100});
  }
  track.insert(track.end(), {0, 0xFF, 0x2F, 0});
  std::vector<uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0};
  file.push_back(static_cast<uint8_t>(track.size() >> 8));
  file.push_back(static_cast<uint8_t>(track.size()));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// Half a second is 9.1 timer ticks; notes end on the tick nearest their end in the source.
constexpr uint16_t kHalfSecond = 9 * 48;
constexpr double kTickMs = 65536.0 * 1000 / 1193182;

TEST(Song, PlayNotationGivesOneRecordANote) {
  // Middle C, E and G as quarter notes at 120, normal (7/8 sounding), then a staccato rest-free
  // eighth an octave up and a dotted legato quarter.
  const auto records = songgen::to_records(songgen::read_play("T120 L4 O3 C E G MS >C8 ML <G4.", "test"));
  const std::vector<NoteRecord> expected = {
      {3, 1, 1, kHalfSecond}, {3, 5, 1, kHalfSecond}, {3, 8, 1, kHalfSecond},
      {4, 1, 2, 5 * 48},      {3, 8, 0, 14 * 48},
  };
  EXPECT_EQ(records, expected);
}

TEST(Song, MidiTrackSoundsTheHighestOfOverlappingNotes) {
  // C4 and G4 struck together; G4 lets go first, so C4 sounds on alone; a rest; then E4.
  const auto records = songgen::to_records(songgen::read_midi(
      midi_file(
          {{0, 0x90, 60}, {0, 0x90, 67}, {96, 0x80, 67}, {96, 0x80, 60}, {96, 0x90, 64}, {96, 0x80, 64}}),
      "test.mid"));
  const std::vector<NoteRecord> expected = {
      {3, 8, 0, kHalfSecond}, {3, 1, 0, kHalfSecond}, {0, 0, 0, kHalfSecond}, {3, 5, 0, kHalfSecond}};
  EXPECT_EQ(records, expected);
}

TEST(Song, TheIntroPlaysTheConvertedSongOnTheSpeaker) {
  using loader::testing::record_speaker;
  const auto bytes = songgen::song_bytes(songgen::to_records(songgen::read_midi(
      midi_file(
          {{0, 0x90, 60}, {0, 0x90, 67}, {96, 0x80, 67}, {96, 0x80, 60}, {96, 0x90, 64}, {96, 0x80, 64}}),
      "test.mid")));
  std::vector<loader::testing::SpeakerEvent> events;
  loader::testing::run_loader(loader::testing::quick_content("[M 1]" + std::string(60, 'x') + "[END]", bytes),
                              "", 3 * vpc::kSecond, record_speaker(events));
  // The divisors of G4 (392 Hz), C4 (262 Hz) and E4 (330 Hz), half a second each, the rest
  // silent; then the song starts over.
  std::vector<int64_t> divisors;
  std::vector<long> starts;  // in timer ticks since the first note
  vpc::Nanos first = -1;
  for (const auto& e : events) {
    if (!e.on) continue;
    if (first < 0) first = e.t;
    divisors.push_back(e.divisor);
    starts.push_back(std::lround((e.t - first) / 1e6 / kTickMs));
  }
  ASSERT_GE(divisors.size(), 4u);
  EXPECT_EQ(std::vector<int64_t>(divisors.begin(), divisors.begin() + 4),
            (std::vector<int64_t>{1193180 / 392, 1193180 / 262, 1193180 / 330, 1193180 / 392}));
  // Nine ticks a note (the timer interrupt reaches the intro within a frame of its tick); E4
  // comes after the rest, the song again after E4.
  EXPECT_EQ(std::vector<long>(starts.begin(), starts.begin() + 4), (std::vector<long>{0, 9, 27, 36}));
}

}  // namespace
