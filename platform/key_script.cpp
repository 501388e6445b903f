/*
 * Turns the text of a key script into a flat list of key presses and waits, read left to right in
 * one pass. Quoted text becomes one key per character, and a bare word is either a wait, whose
 * length parse_duration works out, or the name of a key. The first error ends the parse and drops
 * the items gathered so far, while a blank script gives an empty list.
 */
#include "platform/key_script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/codepage_text.h"

namespace vpc {

std::optional<Duration> parse_duration(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
  // No leading digit or dot means no number, which also turns away signs: "-5s" stops here.
  if (i == 0) return std::nullopt;
  const std::string number(text.substr(0, i));
  const std::string_view unit = text.substr(i);
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  // strtod must use up the whole number, so "1.2.3" and a lone "." fail. The cap keeps the largest
  // result, 1e7 seconds, at 1e16 ns.
  if (end != number.c_str() + number.size() || !std::isfinite(value) || value < 0 || value > 1e7)
    return std::nullopt;
  Duration d;
  if (unit == "ms") {
    d.nanos = static_cast<Nanos>(std::llround(value * 1e6));
  } else if (unit == "s") {
    d.nanos = static_cast<Nanos>(std::llround(value * 1e9));
  } else if (unit == "frames" || unit == "frame") {
    // Frames are whole: "70frames" is accepted, "1.5frames" and even "70.frames" are not.
    if (number.find('.') != std::string::npos) return std::nullopt;
    d.frames = static_cast<uint64_t>(value);
    d.nanos = static_cast<Nanos>(*d.frames) * kFrameNanos;
  } else {
    return std::nullopt;
  }
  return d;
}

std::optional<std::vector<ScriptItem>> parse_key_script(std::string_view s, std::string& error) {
  std::vector<ScriptItem> items;
  std::size_t i = 0;
  while (i < s.size()) {
    if (std::isspace(static_cast<unsigned char>(s[i]))) {
      ++i;
      continue;
    }
    if (s[i] == '\'') {
      // 'text', with '' standing for one quote
      std::string raw;
      std::size_t j = i + 1;
      bool closed = false;
      while (j < s.size()) {
        if (s[j] == '\'') {
          // A doubled quote is tested before a closing one, so 'it''s' types it's.
          if (j + 1 < s.size() && s[j + 1] == '\'') {
            raw += '\'';
            j += 2;
            continue;
          }
          closed = true;
          ++j;
          break;
        }
        raw += s[j++];
      }
      if (!closed) {
        error = "unterminated quoted text starting at position " + std::to_string(i + 1);
        return std::nullopt;
      }
      // Converted first, so that each byte is one character to look up as a key.
      auto cp = utf8_to_cp437(raw);
      if (!cp) {
        error = "text '" + raw + "' has a character that no PC key types";
        return std::nullopt;
      }
      for (unsigned char c : *cp) {
        auto k = key_for_char(c);
        if (!k) {
          error = "text '" + raw + "' has a character that no PC key types";
          return std::nullopt;
        }
        items.push_back({false, *k, 0});
      }
      // No space is needed after the closing quote; the next item may start right there.
      i = j;
      continue;
    }
    // A bare word runs to the next space, so a quote inside it does not open text.
    std::size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    const std::string_view word = s.substr(i, j - i);
    if (word.substr(0, 5) == "wait:") {
      auto d = parse_duration(word.substr(5));
      if (!d) {
        error = "bad duration in '" + std::string(word) + "' (use e.g. wait:500ms, wait:2s, wait:70frames)";
        return std::nullopt;
      }
      // Only the nanoseconds are kept; a wait given in frames has already been converted.
      items.push_back({true, {}, d->nanos});
    } else if (auto k = key_for_name(word)) {
      items.push_back({false, *k, 0});
    } else {
      error = "unknown key '" + std::string(word) + "' (quote text as 'abc'; keys: " + named_key_list() +
              " ctrl-a..ctrl-z; wait:DURATION)";
      return std::nullopt;
    }
    i = j;
  }
  return items;
}

}  // namespace vpc
