// The music notation of the BASIC PLAY statement: notes A-G with # or + (sharp) and - (flat),
// an optional length and dots; O octave, < and >, L length, N note number, P pause, T tempo,
// MN ML MS (normal, legato, staccato; MF and MB are accepted and change nothing). Letters may
// be of either case; blanks and line ends are ignored, and an apostrophe starts a comment that
// runs to the end of its line.
#include <cctype>

#include "tools/songgen/song.h"

namespace songgen {

namespace {

// The shares of a note that sound, as the player's articulations give them: normal plays 7/8
// (nearest is 9/10), staccato 3/4 (taken as 8/10), legato all of it.
constexpr int kNormal = 1, kLegato = 0, kStaccato = 2;

class PlayReader {
 public:
  PlayReader(const std::string& text, const std::string& name) : text_(text), name_(name) {}

  std::vector<Sound> read() {
    while (skip_blanks(), pos_ < text_.size()) {
      const std::string where = here();
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos_++])));
      if (c >= 'A' && c <= 'G') {
        note(c, where);
      } else if (c == 'O') {
        octave_ = number(where, "O", 0, 8);
      } else if (c == '<') {
        if (octave_ == 0) fail(where, "'<' goes below octave 0");
        --octave_;
      } else if (c == '>') {
        if (octave_ == 8) fail(where, "'>' goes past octave 8, the speaker's highest");
        ++octave_;
      } else if (c == 'L') {
        length_ = number(where, "L", 1, 64);
      } else if (c == 'T') {
        tempo_ = number(where, "T", 32, 255);
      } else if (c == 'N') {
        const int n = number(where, "N", 0, 84);
        add(n == 0 ? -1 : kLowestKey + n - 1, length_, where);
      } else if (c == 'P') {
        add(-1, number(where, "P", 1, 64), where);
      } else if (c == 'M') {
        mode(where);
      } else if (c == 'X' || c == '=') {
        fail(where,
             std::string("'") + c + "' takes a BASIC variable; a song file holds the notes themselves");
      } else {
        fail(where, std::string("'") + c + "' is not a PLAY command");
      }
    }
    return sounds_;
  }

 private:
  [[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw SongError{where + ": " + what};
  }

  std::string here() const {
    int line = 1, column = 1;
    for (std::size_t i = 0; i < pos_; ++i) {
      if (text_[i] == '\n')
        ++line, column = 1;
      else
        ++column;
    }
    return name_ + ":" + std::to_string(line) + ":" + std::to_string(column);
  }

  void skip_blanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\'') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';') {
        ++pos_;
      } else {
        return;
      }
    }
  }

  bool digit_follows() const {
    return pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]));
  }

  int number(const std::string& where, const char* command, int low, int high) {
    if (!digit_follows()) fail(where, std::string(command) + " needs a number");
    long value = 0;
    while (digit_follows() && value < 100000) value = value * 10 + (text_[pos_++] - '0');
    if (value < low || value > high)
      fail(where, std::string(command) + std::to_string(value) + " is out of range; " + command + " takes " +
                      std::to_string(low) + " to " + std::to_string(high));
    return static_cast<int>(value);
  }

  void note(char letter, const std::string& where) {
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int key = kLowestKey + 12 * octave_ + kSemitone[letter - 'A'];
    if (pos_ < text_.size() && (text_[pos_] == '#' || text_[pos_] == '+'))
      ++key, ++pos_;
    else if (pos_ < text_.size() && text_[pos_] == '-')
      --key, ++pos_;
    const int length = digit_follows() ? number(where, std::string(1, letter).c_str(), 1, 64) : length_;
    if (key < kLowestKey || key > kHighestKey)
      fail(where, "note " + key_name(key) + " is outside the speaker's range, " + key_name(kLowestKey) +
                      " to " + key_name(kHighestKey));
    add(key, length, where);
  }

  void add(int key, int length, const std::string& where) {
    // A whole note is four beats; each dot adds half of what the note already lasts.
    double seconds = 4.0 / length * 60.0 / tempo_;
    while (pos_ < text_.size() && text_[pos_] == '.') seconds *= 1.5, ++pos_;
    sounds_.push_back(Sound{seconds, key, key < 0 ? 0 : articulation_, where});
  }

  void mode(const std::string& where) {
    const char m =
        pos_ < text_.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos_]))) : 0;
    if (m == 'N')
      articulation_ = kNormal;
    else if (m == 'L')
      articulation_ = kLegato;
    else if (m == 'S')
      articulation_ = kStaccato;
    else if (m != 'F' && m != 'B')
      fail(where, "M is followed by N, L, S, F or B");
    ++pos_;
  }

  const std::string& text_;
  const std::string& name_;
  std::size_t pos_ = 0;
  int octave_ = 4, length_ = 4, tempo_ = 120, articulation_ = kNormal;
  std::vector<Sound> sounds_;
};

}  // namespace

std::vector<Sound> read_play(const std::string& text, const std::string& name) {
  return PlayReader(text, name).read();
}

}  // namespace songgen
