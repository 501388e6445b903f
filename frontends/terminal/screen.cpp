/*
 * Builds the grid of terminal cells for one VGA frame, choosing the method by video mode and
 * terminal size. Text memory is read cell by cell and centred at a fixed size, graphics are
 * rendered to an image and averaged down into half-block cells, and a terminal too small gets a
 * centred notice instead. compose() is the way in, and its size check keeps the centring offsets
 * of the text path from going negative. The card is only read, and nothing is kept between calls.
 */
#include "frontends/terminal/screen.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/devices/keyboard.h"
#include "platform/render/render.h"
#include "platform/codepage_text.h"

namespace terminal {

namespace {

constexpr unsigned kTextCells = 0x8000 / 2;  // the CRTC wraps within the 32 KB window

uint32_t rgb(const vpc::Rgb6& c) {
  return static_cast<uint32_t>(vpc::dac_to_8bit(c.r)) << 16 |
         static_cast<uint32_t>(vpc::dac_to_8bit(c.g)) << 8 | vpc::dac_to_8bit(c.b);
}

void compose_notice(int columns, int rows, Frame& out) {
  out.reset(columns, rows);
  out.too_small = true;
  const std::string paragraphs[] = {
      "The screen needs a terminal of 80x25 characters;",
      "this one has " + std::to_string(columns) + "x" + std::to_string(rows) + ". Make it larger to go on.",
      "Ctrl+\\ ends the program.",
  };
  // With zero columns the wrapping below would never end, since cutting nothing off a word leaves
  // it as long as before.
  if (columns <= 0 || rows <= 0) return;
  // Each paragraph wrapped at blanks to the terminal's width (a word wider than that is broken).
  std::vector<std::string> lines;
  for (const std::string& paragraph : paragraphs) {
    std::string line;
    std::size_t at = 0;
    while (at < paragraph.size()) {
      const std::size_t end = std::min(paragraph.find(' ', at), paragraph.size());
      std::string word = paragraph.substr(at, end - at);
      at = end + 1;
      while (!word.empty()) {
        const std::size_t room = line.empty() ? static_cast<std::size_t>(columns) : columns - line.size() - 1;
        // On a full line the unsigned subtraction for room wraps round to a huge number, so the
        // line's length has to be tested as well.
        if (line.size() < static_cast<std::size_t>(columns) && word.size() <= room) {
          line += (line.empty() ? "" : " ") + word;
          word.clear();
        } else if (line.empty()) {
          lines.push_back(word.substr(0, static_cast<std::size_t>(columns)));
          word.erase(0, static_cast<std::size_t>(columns));
        } else {
          // The word is kept, and the next turn tries it again on an empty line.
          lines.push_back(line);
          line.clear();
        }
      }
    }
    if (!line.empty()) lines.push_back(line);
  }
  // On a terminal with too few rows the last lines are the ones lost.
  const int count = std::min(static_cast<int>(lines.size()), rows);
  const int top = (rows - count) / 2;
  for (int i = 0; i < count; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    const int width = static_cast<int>(line.size());
    const int left = (columns - width) / 2;
    for (int k = 0; k < width; ++k) out.at(left + k, top + i).glyph = static_cast<char32_t>(line[k]);
  }
}

void compose_text(const vpc::Vga& vga, uint64_t frame, int columns, int rows, Frame& out) {
  out.reset(columns, rows);
  const int ox = (columns - kTextColumns) / 2, oy = (rows - kTextRows) / 2;
  if (vga.display_off()) {
    for (int y = 0; y < kTextRows; ++y)
      for (int x = 0; x < kTextColumns; ++x) out.at(ox + x, oy + y) = Cell{U' ', 0, 0};
    return;
  }
  std::array<uint32_t, 16> colour{};
  for (unsigned i = 0; i < 16; ++i) colour[i] = rgb(vga.dac[vpc::attribute_colour(vga, i)]);
  const unsigned height = vga.cell_height();
  const unsigned pitch = vga.line_offset() * 2;
  const unsigned start = vga.display_start();
  const bool blink_enabled = (vga.attribute_mode & 0x08) != 0;
  // Frames 0 to 15 show blinking characters, 16 to 31 hide them.
  const bool blink_on = (frame / 16) % 2 == 0;  // the same phase as the screenshot shows
  const unsigned cursor = vga.cursor_location() % kTextCells;
  // Forty columns are as wide as eighty on the monitor: each cell takes two terminal columns.
  const int shown = std::clamp(static_cast<int>(vga.text_columns()), 1, kTextColumns);
  const int scale = shown <= kTextColumns / 2 ? 2 : 1;
  for (int t = 0; t < kTextRows; ++t) {
    const unsigned base = start + text_row_for(t, height) * pitch;
    for (int x = 0; x < shown && x * scale < kTextColumns; ++x) {
      const unsigned address = (base + static_cast<unsigned>(x)) % kTextCells;
      const uint8_t ch = vga.text[address * 2];
      const uint8_t attr = vga.text[address * 2 + 1];
      // With blinking enabled the top attribute bit is the blink flag, leaving 8 backgrounds: 0xF1
      // gives 7, but 15 when blinking is disabled.
      const uint8_t bg = blink_enabled ? (attr >> 4) & 0x07 : attr >> 4;
      const bool hidden = blink_enabled && (attr & 0x80) && !blink_on;
      const Cell cell{hidden ? U' ' : vpc::cp437_to_unicode(ch), colour[attr & 0x0F], colour[bg]};
      out.at(ox + x * scale, oy + t) = cell;
      for (int k = 1; k < scale; ++k) out.at(ox + x * scale + k, oy + t) = Cell{U' ', cell.fg, cell.bg};
      // Cells taller than 16 lines make text rows repeat, and the cursor then goes on the first
      // copy only.
      if (address == cursor && !out.cursor.visible && !vga.cursor_hidden()) {
        const unsigned first = vga.crtc[0x0A] & 0x1F, last = vga.crtc[0x0B] & 0x1F;
        if (first < height) {
          const unsigned covered = std::min(last, height - 1) - first + 1;
          out.cursor = CursorSpot{true, ox + x * scale, oy + t, covered * 2 >= height};
        }
      }
    }
  }
}

void compose_graphics(const vpc::Vga& vga, int columns, int rows, Frame& out) {
  vpc::Image image;
  vpc::render_display(vga, 0, image);
  // A half-block cell is about as wide as it is tall, so the 4:3 picture takes 8 cells across
  // for every 3 rows.
  const int h = std::min(rows, columns * 3 / 8);
  // A terminal of 80x25 gives h = 25 and w = 201 / 3 = 67, leaving 6 blank columns on the left and
  // 7 on the right.
  const int w = std::min(columns, (h * 8 + 1) / 3);
  if (h < 1 || w < 1) {
    compose_notice(columns, rows, out);
    return;
  }
  out.reset(columns, rows);
  const int ox = (columns - w) / 2, oy = (rows - h) / 2;
  // Each half cell shows the average of the pixels it covers.
  const auto average = [&](int px, int py) {
    // Each range holds at least one pixel even where the grid is finer than the picture, so n is
    // never zero in the division.
    const int x0 = px * image.width / w, x1 = std::max(x0 + 1, (px + 1) * image.width / w);
    const int y0 = py * image.height / (2 * h), y1 = std::max(y0 + 1, (py + 1) * image.height / (2 * h));
    uint32_t r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y < y1; ++y) {
      const uint32_t* line = &image.pixels[static_cast<std::size_t>(y * image.width)];
      for (int x = x0; x < x1; ++x) {
        const uint32_t c = line[x];
        r += c >> 16;
        g += (c >> 8) & 0xFF;
        b += c & 0xFF;
        ++n;
      }
    }
    return (r + n / 2) / n << 16 | (g + n / 2) / n << 8 | (b + n / 2) / n;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t top = average(x, 2 * y), bottom = average(x, 2 * y + 1);
      // Foreground paints the upper half and background the lower; equal halves need only a blank.
      out.at(ox + x, oy + y) = top == bottom ? Cell{U' ', bottom, bottom} : Cell{kUpperHalf, top, bottom};
    }
  }
}

}  // namespace

// Picks the text row under the middle scan line of terminal row t, counting 16 lines to a row.
// Cells 16 high map one to one, while cells 8 high give rows 1, 3, 5 and so on, skipping every
// other one.
unsigned text_row_for(int t, unsigned cell_height) {
  return (static_cast<unsigned>(t) * 16 + 8) / std::max(1u, cell_height);
}

void compose(const vpc::Vga& vga, uint64_t frame, int columns, int rows, Frame& out) {
  // Graphics are tested first because they scale to the terminal and need no 80x25 minimum.
  if (vga.graphics()) {
    compose_graphics(vga, columns, rows, out);
    return;
  }
  if (columns < kTextColumns || rows < kTextRows) {
    compose_notice(columns, rows, out);
    return;
  }
  compose_text(vga, frame, columns, rows, out);
}

}  // namespace terminal
