// The scroll text: UTF-8 whose line ends only wrap the file, every character one of code page
// 437. It is checked as the intro reads it, so that a group finds a mistyped command at build
// time instead of as stray letters in the band.
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/codepage.h"
#include "tools/loadergen/content.h"

namespace loadergen {

// Turns UTF-8 into one byte a character and notes where each stood. Both read_effects and
// read_scroll_text start from it, so line ends are kept: the first splits at them, the second
// drops them.
Cp437Text read_cp437_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentError{"cannot read " + path};
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string utf8 = ss.str();
  std::map<char32_t, uint8_t> to_cp437;
  // Counts down so that, should two bytes stand for the same character, the lower one is written
  // last and wins. Printable ASCII is then set to itself whatever the table says.
  for (int c = 255; c >= 1; --c) to_cp437[vpc::kCp437ToUnicode[c]] = static_cast<uint8_t>(c);
  for (int c = 32; c < 127; ++c) to_cp437[static_cast<char32_t>(c)] = static_cast<uint8_t>(c);
  to_cp437['\n'] = '\n';
  to_cp437['\r'] = '\r';

  Cp437Text text;
  int line = 1, column = 1;
  const auto where = [&] { return path + ":" + std::to_string(line) + ":" + std::to_string(column); };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    char32_t u;
    int len;
    // The top bits of the first byte give the length, and the rest start the value. For C3 A9 the
    // length is 2 and u starts as 3; the loop below makes it 3 << 6 | 0x29 = 0xE9.
    if (b0 < 0x80)
      u = b0, len = 1;
    else if ((b0 & 0xE0) == 0xC0)
      u = b0 & 0x1F, len = 2;
    else if ((b0 & 0xF0) == 0xE0)
      u = b0 & 0x0F, len = 3;
    else if ((b0 & 0xF8) == 0xF0)
      u = b0 & 0x07, len = 4;
    else
      throw ContentError{where() + ": not UTF-8"};
    // A character cut off by the end of the file is refused before its remaining bytes are read.
    if (i + len > utf8.size()) throw ContentError{where() + ": not UTF-8"};
    for (int k = 1; k < len; ++k) u = u << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    auto it = to_cp437.find(u);
    if (it == to_cp437.end()) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(u));
      throw ContentError{where() + ": " + code + " is not a character of code page 437"};
    }
    text.bytes.push_back(it->second);
    // Stored before the counters move, so bytes[n] and places[n] describe the same character.
    // Columns count characters, not UTF-8 bytes.
    text.places.emplace_back(line, column);
    if (u == '\n')
      ++line, column = 1;
    else
      ++column;
  }
  return text;
}

namespace {

// The intro's markup: group letters, each group's command letters and their argument counts.
struct Command {
  // The pair of letters is the key that command() searches for. Group M is absent from the table
  // because it has no second letter; command() handles it separately.
  char group, letter;
  int arguments;  // -1: Tg, whose count follows from its style
};
constexpr Command kCommands[] = {{'C', 'c', 5}, {'C', 's', 2}, {'C', 'd', 2}, {'C', 'f', 2}, {'C', 'l', 2},
                                 {'P', 'c', 4}, {'P', 'r', 2}, {'S', 'b', 1}, {'S', 'w', 1}, {'T', 'f', 1},
                                 {'T', 'd', 1}, {'T', 's', 1}, {'T', 'c', 1}, {'T', 'i', 2}, {'T', 'g', -1},
                                 {'T', 'w', 1}, {'T', 'l', 1}, {'T', 'r', 1}, {'T', 't', 1}, {'T', 'b', 1},
                                 {'T', 'm', 8}, {'T', 'v', 1}};
// How many colours follow the style number in a Tg command, indexed by style.
constexpr int kStyleColours[9] = {32, 32, 8, 8, 38, 38, 38, 38, 18};

// Lists a group's letters for the error message: P gives "c r".
std::string letters_of(char group) {
  std::string out;
  for (const Command& c : kCommands)
    if (c.group == group) out += std::string(out.empty() ? "" : " ") + c.letter;
  return out;
}

// Walks the text once and throws at the first fault. Positions index the text and the places
// alike, so the two must have equal length. Both are held by reference, as is the path, and must
// outlive the object.
class MarkupCheck {
 public:
  MarkupCheck(const std::vector<uint8_t>& text, const std::vector<std::pair<int, int>>& places,
              const std::string& path)
      : t_(text), places_(places), path_(path) {}

  // Nothing after the end mark is ever read, so the check stops there.
  std::size_t run() {
    std::size_t i = 0;
    while (i < t_.size()) {
      if (t_[i] != '[') {
        ++i;
        continue;
      }
      // Tested before command(), which would refuse it because E is not a group letter.
      if (starts(i, "[END]")) return i + 5;
      // A doubled bracket is a literal one. Both are skipped together, or the second would be
      // taken for the start of a command.
      if (starts(i, "[[")) {
        i += 2;
        continue;
      }
      i = command(i);
    }
    throw ContentError{path_ + ": no end mark [END]; the intro starts the text over at it"};
  }

 private:
  bool starts(std::size_t i, const char* s) const {
    const std::size_t n = std::strlen(s);
    return i + n <= t_.size() && std::equal(s, s + n, t_.begin() + static_cast<long>(i));
  }
  [[noreturn]] void fail(std::size_t i, const std::string& what) const {
    // The position is limited to the last entry, which needs places to be non-empty;
    // read_scroll_text refuses an empty text beforehand.
    const auto [line, column] = places_[std::min(i, places_.size() - 1)];
    throw ContentError{path_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what};
  }
  std::string shown(std::size_t from, std::size_t to) const {
    return std::string(t_.begin() + static_cast<long>(from),
                       t_.begin() + static_cast<long>(std::min(to, t_.size())));
  }

  // Checks the command whose '[' is at this position and returns the position after its ']'. For
  // "[Pr 1,2]" at 0 the arguments start at 4, the bracket is found 3 further on, and the result is
  // 8.
  std::size_t command(std::size_t at) {
    const char group = at + 1 < t_.size() ? static_cast<char>(t_[at + 1]) : 0;
    // strchr also finds the zero that ends its string, so the 0 standing for the end of the text
    // needs a test of its own.
    if (std::strchr("CMPTS", group) == nullptr || group == 0)
      fail(at, "'[' starts no command (write [[ for the bracket itself)");
    int count = 1;
    std::size_t args = at + 3;  // past '[', 'M' and the separator
    const Command* found = nullptr;
    if (group != 'M') {
      const char letter = at + 2 < t_.size() ? static_cast<char>(t_[at + 2]) : 0;
      for (const Command& c : kCommands)
        if (c.group == group && c.letter == letter) found = &c;
      if (!found) {
        std::string what = "[";
        what += group;
        if (letter) what += letter;
        what += " is not a command (";
        what += group;
        what += " takes " + letters_of(group) + ")";
        fail(at, what);
      }
      count = found->arguments;
      args = at + 4;
    }
    // The result counts from args, not from the start of the text, so args is added back wherever
    // it is used.
    const std::size_t close = shown(args, t_.size()).find(']');
    if (close == std::string::npos) fail(at, "the command is not closed with ']'");
    const std::string list = shown(args, args + close);
    const std::string whole = shown(at, args + close + 1);
    std::vector<std::string> values;
    // Splits at commas and keeps empty pieces, so "1,,2" gives three values and an empty list
    // gives one empty value. There is thus always a values[0], and a missing argument is reported
    // by its number.
    for (std::size_t from = 0;;) {
      const std::size_t comma = list.find(',', from);
      values.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    for (std::size_t v = 0; v < values.size(); ++v) {
      if (values[v].empty()) fail(at, whole + ": argument " + std::to_string(v + 1) + " is empty");
      if (values[v].size() > 4)
        fail(at, whole + ": argument " + std::to_string(v + 1) +
                     " is longer than the 4 characters the intro reads");
    }
    if (count < 0) {
      const int style = std::atoi(values[0].c_str());
      if (style > 8) fail(at, whole + ": colour style " + std::to_string(style) + " does not exist (0 to 8)");
      // The style itself is an argument too: style 2 has 8 colours and so takes 9 arguments.
      count = 1 + kStyleColours[style];
    }
    if (static_cast<int>(values.size()) != count)
      fail(at, whole + " takes " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") + ", not " +
                   std::to_string(values.size()));
    return args + close + 1;
  }

  const std::vector<uint8_t>& t_;
  const std::vector<std::pair<int, int>>& places_;
  const std::string& path_;
};

}  // namespace

// Strips the line ends, then checks length and markup. The returned text still holds whatever
// follows the end mark.
std::vector<uint8_t> read_scroll_text(const std::string& path) {
  const Cp437Text file = read_cp437_text(path);
  // Line ends only wrap the file for editing; the text runs on without them.
  std::vector<uint8_t> text;
  // Filled in step with the text, so a fault is still reported at its line in the file, even when
  // a command runs over a line end.
  std::vector<std::pair<int, int>> places;
  for (std::size_t i = 0; i < file.bytes.size(); ++i) {
    if (file.bytes[i] == '\n' || file.bytes[i] == '\r') continue;
    text.push_back(file.bytes[i]);
    places.push_back(file.places[i]);
  }
  if (text.empty()) throw ContentError{path + ": empty; the text needs at least its end mark [END]"};
  // Measured after the line ends are gone, so wrapping the file differently does not change the
  // result.
  if (text.size() > 7000)
    throw ContentError{path + ": " + std::to_string(text.size()) + " bytes; the intro holds 7,000"};
  // Run for its exceptions; the position it returns is not needed.
  MarkupCheck(text, places, path).run();
  return text;
}

}  // namespace loadergen
