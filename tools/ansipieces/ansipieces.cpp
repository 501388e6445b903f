// Turns the text form of ANSI screen pieces and of the program's settings into built-in data.
//
//   ansipieces OUT.cpp HEADER SETTINGS [--namespace=NAME] [--screens] [--width=NAME:N ...] [SYMBOL=PIECES
//   ...]
//
// A pieces file holds one piece per line, so the piece boundaries stay visible and editable.
// Lines that are empty or start with '#' are skipped. In a piece, \e \n \r \t \\ and \xHH stand
// for those bytes, ${name} for a setting, and every other character is written as its code page
// 437 glyph in UTF-8 (so the block art reads as it looks). The settings file holds `name = value`
// lines with the same notation; each becomes a constant kCamelName beside the piece tables. A
// value in double quotes keeps the blanks at its ends (a title centred in its place).
// --width=NAME:N says that the setting NAME is shown in a place of N characters on screen: the
// settings file must give it, and no longer than that.
// A table is a span over its pieces, so a pack's own screen may have more or fewer of them.
// --screens says that each pieces file is a whole screen, drawn from the top left of a cleared
// page: one that would scroll the page is refused with the line of the piece that does.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tools/ansi_cursor.h"

namespace {

struct Failure {
  std::string what;
};

std::string g_file;
int g_line = 0;

[[noreturn]] void fail(const std::string& what) {
  throw Failure{g_file + ":" + std::to_string(g_line) + ": " + what};
}

std::map<char32_t, unsigned char> unicode_to_cp437() {
  std::map<char32_t, unsigned char> map;
  for (int i = 255; i >= 1; --i) map[vpc::kCp437ToUnicode[i]] = static_cast<unsigned char>(i);
  for (int i = 0x20; i < 0x7F; ++i) map[static_cast<char32_t>(i)] = static_cast<unsigned char>(i);
  return map;
}

char32_t next_code_point(const std::string& s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0) fail("bad UTF-8");
  char32_t cp = b & (0x3F >> extra);
  for (; extra > 0; --extra) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) fail("bad UTF-8");
    cp = cp << 6 | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

std::string decode(const std::string& text, const std::map<std::string, std::string>& settings) {
  static const auto cp437 = unicode_to_cp437();
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\\') {
      if (i + 1 >= text.size()) fail("lone backslash at the end");
      const char e = text[i + 1];
      i += 2;
      switch (e) {
        case 'e': out += '\x1B'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case 'x': {
          if (i + 2 > text.size()) fail("short \\x escape");
          out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
          i += 2;
          break;
        }
        default: fail(std::string("unknown escape \\") + e);
      }
      continue;
    }
    if (text.compare(i, 2, "${") == 0) {
      const auto end = text.find('}', i);
      if (end == std::string::npos) fail("unclosed ${");
      const std::string name = text.substr(i + 2, end - i - 2);
      const auto it = settings.find(name);
      if (it == settings.end()) fail("no setting named " + name);
      out += it->second;
      i = end + 1;
      continue;
    }
    const char32_t cp = next_code_point(text, i);
    const auto it = cp437.find(cp);
    if (it == cp437.end())
      fail("character U+" + std::to_string(static_cast<unsigned>(cp)) + " is not in code page 437");
    out += static_cast<char>(it->second);
  }
  return out;
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot read " + path};
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string literal(const std::string& bytes) {
  // Octal escapes always take three digits, so no following character can join them.
  std::string out = "std::string_view(\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\", " + std::to_string(bytes.size()) + ")";
}

std::string camel(const std::string& name) {
  std::string out = "k";
  bool upper = true;
  for (char c : name) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

// A screen drawn from the top left of a cleared 80x25 page must not scroll it: the console
// wraps as soon as column 80 is written, and a line feed on row 25, or a character in column 80
// of row 25, moves the whole picture up. The model follows the console device's commands.
class ScreenCheck {
 public:
  // Draws one piece; `line` is its line in the pieces file, for the message.
  void draw(const std::string& piece, int line) {
    line_ = line;
    for (unsigned char c : piece) byte(c);
  }

 private:
  void byte(unsigned char c) {
    if (state_ == 1) {
      if (c == '[') {
        state_ = 2;
        at_.begin();
        return;
      }
      state_ = 0;
      put(0x1B);
    } else if (state_ == 2) {
      if (c == ' ' || at_.parameter(c)) return;
      state_ = 0;
      if (at_.move(c)) return;
      if (c == 'J') at_.row = at_.column = 0;
      return;
    }
    if (c == 0x1B) {
      state_ = 1;
      return;
    }
    put(c);
  }

  void line_feed() {
    if (at_.row == 24)
      fail(
          "the screen scrolls here: this piece goes past row 25 (a row of 80 characters wraps at once, so "
          "a line end after it leaves an empty row)");
    ++at_.row;
  }

  void put(unsigned char c) {
    switch (c) {
      case 0x07: return;
      case 0x08:
        if (at_.column > 0) --at_.column;
        return;
      case 0x09: {
        const int stop = (at_.column / 8 + 1) * 8;
        while (at_.column < stop && at_.column < 80) {
          const int before = at_.row;
          put(' ');
          if (at_.row != before) break;
        }
        return;
      }
      case 0x0A: line_feed(); return;
      case 0x0D: at_.column = 0; return;
      default: break;
    }
    if (at_.column + 1 < 80) {
      ++at_.column;
    } else if (at_.wrap) {
      at_.column = 0;
      line_feed();
    }
  }

  [[noreturn]] void fail(const std::string& what) const {
    g_line = line_;
    ::fail(what);
  }

  int line_ = 0, state_ = 0;
  tools::AnsiCursor at_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr
        << "usage: ansipieces OUT.cpp HEADER SETTINGS [--namespace=NAME] [--screens] [--width=NAME:N ...] "
           "[SYMBOL=PIECES ...]\n";
    return 2;
  }
  try {
    std::map<std::string, std::string> settings;
    std::vector<std::string> order;
    std::map<std::string, int> line_of;
    g_file = argv[3];
    g_line = 0;
    for (const std::string& line : read_lines(argv[3])) {
      ++g_line;
      if (line.empty() || line[0] == '#') continue;
      const auto eq = line.find(" = ");
      if (eq == std::string::npos) fail("expected `name = value`");
      const std::string name = line.substr(0, eq);
      if (settings.count(name)) fail("setting " + name + " given twice");
      std::string value = line.substr(eq + 3);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      settings[name] = decode(value, settings);
      line_of[name] = g_line;
      order.push_back(name);
    }

    std::string space = "appgen";
    bool screens = false;
    for (int a = 4; a < argc; ++a) {
      const std::string arg = argv[a];
      if (arg.rfind("--namespace=", 0) == 0) space = arg.substr(12);
      if (arg == "--screens") screens = true;
      if (arg.rfind("--width=", 0) != 0) continue;
      const auto colon = arg.find(':');
      if (colon == std::string::npos) throw Failure{"expected --width=NAME:N, got " + arg};
      const std::string name = arg.substr(8, colon - 8);
      const std::size_t width = std::stoul(arg.substr(colon + 1));
      g_line = 0;
      const auto it = settings.find(name);
      if (it == settings.end())
        throw Failure{g_file + ": no setting " + name + " (its place on screen is " + std::to_string(width) +
                      " characters)"};
      g_line = line_of[name];
      if (it->second.size() > width)
        fail(name + " is " + std::to_string(it->second.size()) + " characters; its place on screen holds " +
             std::to_string(width));
    }

    std::ostringstream out;
    out << "// Made by ansipieces from the content files; edit those, not this.\n";
    out << "#include \"" << argv[2] << "\"\n\n";
    out << "namespace " << space << " {\n\n";
    for (const std::string& name : order) {
      out << "extern const std::string_view " << camel(name) << ";\n";
      out << "const std::string_view " << camel(name) << " = " << literal(settings[name]) << ";\n";
    }
    for (int a = 4; a < argc; ++a) {
      const std::string arg = argv[a];
      if (arg.rfind("--", 0) == 0) continue;
      const auto eq = arg.find('=');
      if (eq == std::string::npos) throw Failure{"expected SYMBOL=PIECES, got " + arg};
      const std::string symbol = arg.substr(0, eq);
      g_file = arg.substr(eq + 1);
      g_line = 0;
      std::vector<std::string> pieces;
      ScreenCheck screen;
      for (const std::string& line : read_lines(g_file)) {
        ++g_line;
        if (line.empty() || line[0] == '#') continue;
        pieces.push_back(decode(line, settings));
        if (screens) screen.draw(pieces.back(), g_line);
      }
      if (pieces.empty()) throw Failure{g_file + ": no pieces (a screen needs at least one line)"};
      out << "\nstatic const std::string_view " << symbol << "Table[" << pieces.size() << "] = {\n";
      for (const std::string& p : pieces) out << "    " << literal(p) << ",\n";
      out << "};\n";
      out << "const std::span<const std::string_view> " << symbol << "{" << symbol << "Table};\n";
    }
    out << "\n}  // namespace " << space << "\n";

    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file) throw Failure{std::string("cannot write ") + argv[1]};
  } catch (const Failure& f) {
    std::cerr << "ansipieces: " << f.what << "\n";
    return 1;
  }
  return 0;
}
