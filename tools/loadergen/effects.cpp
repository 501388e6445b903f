// The intro's effect selectors, colour-cycling slots and exit line, as `name = value` lines:
//
//   start_effect = 2          0-3
//   reveal_effect = 9         0-10
//   exit_effect = 1           0-10
//   slot 0 = 64 96 0 1        low colour, high colour, delay in frames, mode (0 toward high,
//                             1 toward low, 2 off); slots not given are off
//   exit_line = ...           up to 64 characters of code page 437, shown in text mode at exit
//   exit_key = A7             the byte the exit line is stored scrambled with (hexadecimal)
//
// Empty lines and lines that start with '#' are skipped.
#include <cstdlib>

#include "tools/loadergen/content.h"

namespace loadergen {

namespace {

// Splits the text at spaces and tabs and reads each piece with strtol in the given base. A blank
// text gives an empty list rather than an error, so callers check the size themselves.
std::vector<long> numbers(const std::string& text, const std::string& where, int base = 10) {
  std::vector<long> out;
  const char* p = text.c_str();
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    // Blanks at the end of the text leave nothing to parse. Without this stop strtol would find no
    // digits there and the whole list would be refused.
    if (!*p) break;
    char* end = nullptr;
    const long value = std::strtol(p, &end, base);
    // strtol stops at the first character it cannot use, which must be a blank or the end of the
    // text: "96 1" gives 96 and then 1, while "96x" stops at the x and is refused.
    if (end == p || (*end && *end != ' ' && *end != '\t'))
      throw ContentError{where + ": '" + text + "' is not a list of numbers"};
    out.push_back(value);
    p = end;
  }
  return out;
}

// Takes exactly one value from low to high, both ends included. The callers cast the result to
// uint8_t, and their limits of at most 255 keep that cast from losing bits.
long one_number(const std::string& value, const std::string& where, const std::string& name, long low,
                long high, int base = 10) {
  const auto n = numbers(value, where, base);
  if (n.size() != 1) throw ContentError{where + ": " + name + " takes one number"};
  if (n[0] < low || n[0] > high)
    throw ContentError{where + ": " + name + " " + value + " is out of range (" + std::to_string(low) +
                       " to " + std::to_string(high) + ")"};
  return n[0];
}

}  // namespace

Effects read_effects(const std::string& path) {
  const Cp437Text file = read_cp437_text(path);
  Effects fx;
  // The field has a fixed 64 bytes, so a shorter exit line is padded with spaces.
  fx.exit_line.fill(' ');
  std::size_t i = 0;
  while (i < file.bytes.size()) {
    // Taken before the scan moves i on, while i still points at the first byte of this line.
    const int line = file.places[i].first;
    std::string text;
    for (; i < file.bytes.size() && file.bytes[i] != '\n'; ++i)
      if (file.bytes[i] != '\r') text += static_cast<char>(file.bytes[i]);
    // Steps over the line feed. After a last line without one, i ends one past the size, which
    // also ends the loop.
    ++i;
    if (text.empty() || text[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(line);
    // The first " = " splits the line, so the value may contain another. The spaces are part of
    // the pattern: "exit_key=A7" is refused.
    const auto eq = text.find(" = ");
    if (eq == std::string::npos) throw ContentError{where + ": expected `name = value`"};
    const std::string name = text.substr(0, eq), value = text.substr(eq + 3);
    if (name == "start_effect") {
      fx.start_effect = static_cast<uint8_t>(one_number(value, where, name, 0, 3));
    } else if (name == "reveal_effect") {
      fx.reveal_effect = static_cast<uint8_t>(one_number(value, where, name, 0, 10));
    } else if (name == "exit_effect") {
      fx.exit_effect = static_cast<uint8_t>(one_number(value, where, name, 0, 10));
    } else if (name == "exit_key") {
      fx.exit_key = static_cast<uint8_t>(one_number(value, where, name, 0, 255, 16));
    } else if (name == "exit_line") {
      if (value.size() > 64)
        throw ContentError{where + ": the exit line has " + std::to_string(value.size()) +
                           " characters; the intro shows 64"};
      std::copy(value.begin(), value.end(), fx.exit_line.begin());
    } else if (name.rfind("slot ", 0) == 0) {
      // The number after "slot " becomes an index into the 16 slots, hence the range 0 to 15.
      const long n = one_number(name.substr(5), where, "a slot number", 0, 15);
      const auto v = numbers(value, where);
      if (v.size() != 4) throw ContentError{where + ": a slot takes low, high, delay and mode"};
      for (int k = 0; k < 3; ++k)
        if (v[k] < 0 || v[k] > 255)
          throw ContentError{where + ": " + std::to_string(v[k]) + " is not 0 to 255"};
      if (v[3] < 0 || v[3] > 2)
        throw ContentError{where + ": mode " + std::to_string(v[3]) + " is not 0, 1 or 2"};
      if (v[0] > v[1]) throw ContentError{where + ": the low colour is above the high one"};
      // The line number stays with the slot so that check_slots_fit can point at it once the
      // palette is known.
      fx.slots[n] = Slot{static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
                         static_cast<uint8_t>(v[3]), line};
    } else {
      throw ContentError{where + ": no setting named " + name};
    }
  }
  return fx;
}

}  // namespace loadergen
