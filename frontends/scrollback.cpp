#include "frontends/scrollback.h"

#include <algorithm>
#include <array>
#include <memory>

#include "frontends/png.h"
#include "platform/machine.h"
#include "platform/render/render.h"

namespace host {

void Scrollback::keep(const uint8_t* cells, int rows) {
  if (rows <= 0) return;
  cells_.insert(cells_.end(), cells, cells + static_cast<std::size_t>(rows) * kRowBytes);
  // Dropped a thousand rows at a time, so a run that scrolls for hours costs no more than one
  // that scrolls for minutes.
  const std::size_t kept = rows_kept();
  if (kept > kMaxRows + 1000) {
    const std::size_t excess = kept - kMaxRows;
    cells_.erase(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(excess * kRowBytes));
    dropped_ += excess;
  }
}

std::vector<uint8_t> Scrollback::picture(const vpc::Vga& vga, int screen_rows) const {
  // The rows are drawn a screenful at a time through a copy of the card, set to show text
  // memory from its start with no cursor, no split screen and no panning.
  auto draw = std::make_unique<vpc::Vga>();
  const bool text80 = !vga.graphics() && vga.text_columns() == 80;
  if (text80) {
    *draw = vga;
  } else {
    draw->set_mode(3, vpc::rom_font_8x16());
    screen_rows = 0;
  }
  draw->crtc[0x0C] = draw->crtc[0x0D] = 0;
  draw->crtc[0x0A] |= 0x20;
  draw->crtc[0x18] = 0xFF;
  draw->crtc[0x07] |= 0x10;
  draw->crtc[0x09] |= 0x40;
  draw->seq[1] &= static_cast<uint8_t>(~0x20);
  draw->pel_panning = (draw->seq[1] & 0x01) ? 0 : 8;
  draw->palette_source = 1;

  const unsigned cell = draw->cell_height();
  const std::size_t per_screen =
      std::clamp<std::size_t>(draw->display_lines() / cell, 1, draw->text.size() / kRowBytes);
  screen_rows = std::clamp(screen_rows, 0, static_cast<int>(vga.text.size() / kRowBytes));
  std::vector<uint8_t> rows = cells_;
  rows.insert(rows.end(), vga.text.begin(), vga.text.begin() + static_cast<std::ptrdiff_t>(screen_rows * kRowBytes));
  const std::size_t total = rows.size() / kRowBytes;
  if (total == 0) return {};

  std::vector<uint32_t> palette(16);
  for (unsigned i = 0; i < 16; ++i) palette[i] = vpc::dac_rgb(draw->dac[vpc::attribute_colour(*draw, i)]);

  vpc::Image screen;
  std::size_t drawn = ~std::size_t{0};  // the screenful in `screen`
  const PngRows source = [&](int y, uint8_t* out) {
    const std::size_t row = static_cast<std::size_t>(y) / cell;
    const std::size_t part = row / per_screen;
    if (part != drawn) {
      drawn = part;
      const std::size_t first = part * per_screen, count = std::min(per_screen, total - first);
      for (std::size_t i = 0; i < per_screen * kRowBytes; i += 2) {
        draw->text[i] = ' ';
        draw->text[i + 1] = 0x07;
      }
      std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(first * kRowBytes), count * kRowBytes, draw->text.begin());
      vpc::render_display(*draw, 0, screen);  // frame 0: blinking characters in their on phase
    }
    const uint32_t* from = &screen.pixels[(static_cast<std::size_t>(y) - part * per_screen * cell) * screen.width];
    uint32_t last = palette[0] + 1;
    uint8_t number = 0;
    for (int x = 0; x < screen.width; ++x) {
      if (from[x] != last) {
        last = from[x];
        number = static_cast<uint8_t>(std::find(palette.begin(), palette.end(), last) - palette.begin());
        if (number >= palette.size()) number = 0;
      }
      out[x] = number;
    }
  };
  const int width = static_cast<int>(draw->text_columns() * ((draw->seq[1] & 0x01) ? 8 : 9));
  return encode_png_rows(width, static_cast<int>(total * cell), palette, source);
}

}  // namespace host
