// The exit screen's tune: bass, lead, an arpeggiated chord and drums over Am F C G. Written for
// this project from synthesized samples, so APP2.MOD ships with it under the project's own terms.
#include <utility>

#include "tools/modcompose/compose.h"
#include "tools/modcompose/instruments.h"

namespace modcompose {

namespace {

enum : uint8_t { kBass = 1, kLead, kArp, kKick, kSnare, kHihat };
enum Channel { kBassChannel = 0, kLeadChannel, kArpChannel, kDrumChannel };

struct Chord {
  const char* root;  // bass note, octave 1
  const char* arp;   // chord root, octave 2
  uint8_t shape;     // arpeggio: 37h minor, 47h major
};
constexpr Chord kChords[4] = {{"A-1", "A-2", 0x37}, {"F-1", "F-2", 0x47}, {"C-2", "C-2", 0x47}, {"G-1", "G-2", 0x47}};

using Melody = std::initializer_list<std::pair<int, const char*>>;  // row, note

void bass_and_chords(Pattern& p) {
  for (int bar = 0; bar < 4; ++bar) {
    const Chord& c = kChords[bar];
    const uint16_t root = period(c.root);
    for (int step = 0; step < 8; ++step) {
      // Eighth notes, the octave above on the offbeats.
      const uint16_t note = step % 2 ? static_cast<uint16_t>(root / 2) : root;
      p.rows[static_cast<std::size_t>(bar * 16 + step * 2)][kBassChannel] = {note, kBass, 0, 0};
    }
    for (int row = 0; row < 16; ++row) {
      Note& n = p.rows[static_cast<std::size_t>(bar * 16 + row)][kArpChannel];
      n = {row == 0 ? period(c.arp) : uint16_t{0}, static_cast<uint8_t>(row == 0 ? kArp : 0), 0x0, c.shape};
    }
  }
}

void drums(Pattern& p, bool fill) {
  for (int bar = 0; bar < 4; ++bar) {
    for (int row = 0; row < 16; row += 2) {
      uint8_t sample = kHihat;
      if (row == 0 || row == 8 || (row == 10 && bar % 2)) sample = kKick;
      if (row == 4 || row == 12) sample = kSnare;
      const uint16_t at = period(sample == kKick ? "C-2" : "C-3");
      p.rows[static_cast<std::size_t>(bar * 16 + row)][kDrumChannel] = {at, sample, 0, 0};
    }
  }
  if (fill) {
    for (int row : {56, 58, 60, 61, 62, 63}) p.rows[static_cast<std::size_t>(row)][kDrumChannel] = {period("C-3"), kSnare, 0, 0};
  }
}

// Each lead note fades with a volume slide until the next one, like a plucked string.
void lead(Pattern& p, Melody melody) {
  for (const auto& [row, note] : melody) p.rows[static_cast<std::size_t>(row)][kLeadChannel] = {period(note), kLead, 0, 0};
  for (auto& row : p.rows) {
    Note& n = row[kLeadChannel];
    if (n.period == 0) n = {0, 0, 0xA, 0x01};
  }
}

}  // namespace

Module exit_tune() {
  Module m;
  m.title = "app2 - exit theme";
  m.samples = {bass_sample(), lead_sample(), pad_sample(), kick_sample(), snare_sample(), hihat_sample()};
  m.patterns.resize(4);
  for (Pattern& p : m.patterns) bass_and_chords(p);
  drums(m.patterns[0], false);
  drums(m.patterns[1], false);
  drums(m.patterns[2], false);
  drums(m.patterns[3], true);
  m.patterns[0].rows[0][kLeadChannel] = {0, 0, 0xF, 6};  // speed 6 at 125 BPM: 120 ms a row
  const Melody verse = {{0, "E-3"},  {4, "C-3"},  {6, "D-3"},  {8, "E-3"},  {12, "A-2"}, {16, "F-3"}, {20, "E-3"},
                        {22, "D-3"}, {24, "C-3"}, {28, "A-2"}, {32, "G-3"}, {36, "E-3"}, {40, "C-3"}, {44, "D-3"},
                        {46, "E-3"}, {48, "D-3"}, {52, "B-2"}, {56, "G-2"}, {60, "B-2"}, {62, "D-3"}};
  const Melody answer = {{0, "A-3"},  {4, "G-3"},  {8, "E-3"},  {12, "C-3"}, {14, "D-3"}, {16, "C-3"}, {20, "A-2"},
                         {24, "C-3"}, {28, "F-3"}, {32, "E-3"}, {36, "G-3"}, {40, "E-3"}, {44, "C-3"}, {48, "D-3"},
                         {50, "E-3"}, {52, "D-3"}, {56, "B-2"}, {60, "G-2"}};
  lead(m.patterns[1], verse);
  lead(m.patterns[2], answer);
  lead(m.patterns[3], verse);
  m.orders = {0, 1, 2, 3};
  return m;
}

}  // namespace modcompose
