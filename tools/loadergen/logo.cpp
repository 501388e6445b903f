// The logo: an indexed PNG of 320x200 keeps its palette order, which the cycling slots rely on.
// A picture saved with full colour is taken too when it has at most 256 colours; its palette
// is then made in the order the colours first appear.
#include <png.h>

#include <cstdio>
#include <map>

#include "tools/loadergen/content.h"

namespace loadergen {

namespace {

// Names a pixel for the messages, counted from 0,0 at the top left.
std::string pixel(int x, int y) { return "pixel " + std::to_string(x) + "," + std::to_string(y); }

}  // namespace

Logo read_logo(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw ContentError{"cannot read " + path};
  png_byte signature[8] = {};
  // Checked before libpng is set up, so that a file of another kind gets its own message instead
  // of being called damaged.
  if (std::fread(signature, 1, 8, f) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    std::fclose(f);
    throw ContentError{path + ": not a PNG picture"};
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, where setjmp then returns nonzero.
  // Errors from the calls below, png_read_image included, end up here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    throw ContentError{path + ": a damaged PNG picture"};
  }
  png_init_io(png, f);
  // The signature has already been read from the file; without this libpng would look for it in
  // the bytes that follow.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const int width = static_cast<int>(png_get_image_width(png, info));
  const int height = static_cast<int>(png_get_image_height(png, info));
  // The loops and buffers below use 200 rows of 320 pixels as fixed numbers, so other sizes must
  // stop here.
  if (width != 320 || height != 200) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    throw ContentError{path + ": the picture is " + std::to_string(width) + "x" + std::to_string(height) +
                       "; the intro's logo is 320x200"};
  }
  const bool indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  if (indexed) {
    // Spreads indices of 1, 2 or 4 bits to one byte a pixel, so that column x is found at byte x
    // of its row.
    png_set_packing(png);
  } else {
    // These four steps bring gray, 16-bit and transparent pictures to one layout of three bytes a
    // pixel, which the x * 3 below depends on. Transparency is dropped, not blended.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
  }
  // Must come before png_get_rowbytes, which otherwise gives the row size without the conversions
  // chosen above.
  png_read_update_info(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<uint8_t> raw(row_bytes * 200);
  std::vector<png_bytep> rows(200);
  for (int y = 0; y < 200; ++y) rows[y] = raw.data() + y * row_bytes;
  png_read_image(png, rows.data());

  Logo logo;
  // Palette entries the picture does not bring stay zero, which is black.
  logo.block.assign(768 + 64000, 0);
  uint8_t* palette = logo.block.data();
  uint8_t* pixels = logo.block.data() + 768;
  // VGA DAC levels are six bits; the picture stores each as the 8-bit value it stands for.
  const auto set_entry = [&](int i, int r, int g, int b) {
    palette[i * 3] = static_cast<uint8_t>(r >> 2);
    palette[i * 3 + 1] = static_cast<uint8_t>(g >> 2);
    palette[i * 3 + 2] = static_cast<uint8_t>(b >> 2);
  };
  // A fault in the pixels is kept here instead of thrown at once, so that libpng's structures and
  // the file are released in one place first.
  std::string fault;
  if (indexed) {
    png_colorp colours = nullptr;
    png_get_PLTE(png, info, &colours, &logo.colours);
    for (int i = 0; i < logo.colours; ++i) set_entry(i, colours[i].red, colours[i].green, colours[i].blue);
    for (int y = 0; y < 200 && fault.empty(); ++y)
      for (int x = 0; x < 320; ++x) {
        const uint8_t index = raw[y * row_bytes + x];
        // An index equal to the number of colours is already outside: with 16 colours the last
        // valid index is 15.
        if (index >= logo.colours) {
          fault = pixel(x, y) + " uses colour " + std::to_string(index) + "; the palette has " +
                  std::to_string(logo.colours);
          break;
        }
        pixels[y * 320 + x] = index;
      }
  } else {
    // Colours are told apart by their full 24 bits, before the cut to six. Levels 252 and 255 both
    // end as 63 but still take two palette entries.
    std::map<uint32_t, int> index_of;
    for (int y = 0; y < 200 && fault.empty(); ++y)
      for (int x = 0; x < 320; ++x) {
        const uint8_t* p = &raw[y * row_bytes + x * 3];
        const uint32_t rgb = uint32_t{p[0]} << 16 | p[1] << 8 | p[2];
        auto it = index_of.find(rgb);
        if (it == index_of.end()) {
          // Asked only for a colour not seen before, so a picture with exactly 256 colours passes.
          if (index_of.size() == 256) {
            fault = "more than 256 colours (the 257th first appears at " + pixel(x, y) +
                    "); the intro shows 256 at once";
            break;
          }
          // The size before the insertion is the new index: the first colour gets 0, the next 1.
          it = index_of.emplace(rgb, static_cast<int>(index_of.size())).first;
          set_entry(it->second, p[0], p[1], p[2]);
        }
        pixels[y * 320 + x] = static_cast<uint8_t>(it->second);
      }
    logo.colours = static_cast<int>(index_of.size());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  if (!fault.empty()) throw ContentError{path + ": " + fault};
  return logo;
}

void check_slots_fit(const Logo& logo, const std::string& logo_path, const Effects& effects,
                     const std::string& effects_path) {
  for (std::size_t n = 0; n < effects.slots.size(); ++n) {
    const Slot& s = effects.slots[n];
    // Valid colours run from 0 to colours - 1, so a slot up to 96 needs a palette of at least 97.
    // Testing high is enough because read_effects refuses a low above it. Slots that are off turn
    // nothing and may name missing colours.
    if (s.mode == 2 || s.high < logo.colours) continue;
    const std::string place =
        s.line ? effects_path + ":" + std::to_string(s.line) + ": " : effects_path + ": ";
    throw ContentError{place + "cycling slot " + std::to_string(n) + " turns colours " +
                       std::to_string(s.low) + "-" + std::to_string(s.high) + ", but the palette of " +
                       logo_path + " has " + std::to_string(logo.colours) + " colours"};
  }
}

}  // namespace loadergen
