/*
 * Turns pictures into PNG bytes in memory and, through write_png, into files. The palette forms
 * are reduced to a colour table plus a callback that yields one row of colour numbers, and meet in
 * encode_png_rows; a picture with too many colours goes to encode() with its pixels instead.
 * encode() drives libpng, whose output is gathered in a vector, and an empty vector is the sign of
 * failure that passes up to write_file.
 */
#include "frontends/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "frontends/output_file.h"

namespace host {

namespace {

// The colours of a true-colour picture in order of first use, found through a small open hash.
class PaletteBuilder {
 public:
  static constexpr int kMaxColours = 256;

  // The colour's index, or -1 once the picture has more than kMaxColours colours.
  int index_of(uint32_t rgb) {
    // The product wraps at 32 bits and its top 10 bits pick the slot, so the result lies in 0 to
    // 1023: colour 0 goes to slot 0, colour 1 to slot 632.
    uint32_t slot = (rgb * 2654435761u) >> (32 - kBits);
    // The probe must end: at most 256 of the 1024 slots are ever filled, so an empty one is always
    // reached.
    while (true) {
      Entry& e = table_[slot];
      if (e.used && e.rgb == rgb) return e.index;
      if (!e.used) {
        // Tested only for a colour not found, so with the table full the 256 known colours still
        // get their index.
        if (count_ == kMaxColours) return -1;
        e = {rgb, static_cast<uint16_t>(count_), true};
        colours_.push_back(rgb);
        return count_++;
      }
      slot = (slot + 1) & (kSlots - 1);
    }
  }
  // Moves the list out, so it is called once, after the last index_of.
  std::vector<uint32_t> take_colours() { return std::move(colours_); }

 private:
  static constexpr int kBits = 10;
  static constexpr uint32_t kSlots = 1u << kBits;
  struct Entry {
    uint32_t rgb = 0;
    uint16_t index = 0;
    bool used = false;
  };
  std::array<Entry, kSlots> table_{};
  std::vector<uint32_t> colours_;
  int count_ = 0;
};

// The picture as colour numbers, or false when it has too many colours for a palette.
bool to_indexed(const vpc::Image& image, IndexedImage& out) {
  PaletteBuilder palette;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(image.pixels.size());
  uint32_t last = 0;
  int last_index = -1;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    // The top byte is dropped, so pixels that differ only there count as one colour.
    const uint32_t p = image.pixels[i] & 0xFFFFFF;
    // A run of equal pixels skips the hash. The test for a negative index covers the first pixel,
    // which if black would otherwise match the initial `last` without having been entered in the
    // palette.
    if (p != last || last_index < 0) {
      last_index = palette.index_of(p);
      if (last_index < 0) return false;
      last = p;
    }
    out.pixels[i] = static_cast<uint8_t>(last_index);
  }
  out.palette = palette.take_colours();
  return true;
}

void append_to_vector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// What goes into the file, settled before libpng's error handling starts: nothing here changes
// after its setjmp.
struct Encoding {
  // Exactly one of `rgb` and `numbers` is set: encode() chooses the header by `numbers`, and
  // write_rows chooses the row format by `rgb`, so the two must agree. Both point at the caller's
  // objects, which have to outlive the encode() call.
  int width = 0, height = 0;
  const vpc::Image* rgb = nullptr;  // true colour, or a palette picture from `numbers`
  const PngRows* numbers = nullptr;
  std::vector<uint32_t> palette;
  int depth = 8;
  std::vector<uint8_t> out;
};

void write_rows(png_structp png, const Encoding& e) {
  const std::size_t w = static_cast<std::size_t>(e.width);
  // One number more than the width, so that packing an odd row in pairs can read a partner for its
  // last pixel.
  std::vector<uint8_t> numbers(w + 1);
  std::vector<uint8_t> row(e.rgb ? w * 3 : (e.depth == 4 ? (w + 1) / 2 : w));
  for (int y = 0; y < e.height; ++y) {
    if (e.rgb) {
      const uint32_t* from = &e.rgb->pixels[static_cast<std::size_t>(y) * w];
      for (std::size_t x = 0; x < w; ++x) {
        row[x * 3] = static_cast<uint8_t>(from[x] >> 16);
        row[x * 3 + 1] = static_cast<uint8_t>(from[x] >> 8);
        row[x * 3 + 2] = static_cast<uint8_t>(from[x]);
      }
      png_write_row(png, row.data());
      continue;
    }
    (*e.numbers)(y, numbers.data());
    if (e.depth == 4) {
      numbers[w] = 0;
      // The left pixel takes the high four bits. A row of 1 2 3 4 5 packs to 0x12 0x34 0x50, the
      // last low half coming from the zero set above.
      for (std::size_t x = 0; x < w; x += 2)
        row[x / 2] = static_cast<uint8_t>((numbers[x] & 0x0F) << 4 | (numbers[x + 1] & 0x0F));
      png_write_row(png, row.data());
    } else {
      png_write_row(png, numbers.data());
    }
  }
}

bool encode(Encoding& e) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // An error inside libpng jumps back here with a nonzero value, so this branch serves both a
  // failed creation and a failure at any later step. The destroy call accepts null pointers.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &e.out, &append_to_vector, nullptr);
  // Screens are long runs of one colour: the fastest level with no filtering compresses them
  // nearly as well as the slowest, at a fraction of the time.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  const auto width = static_cast<png_uint_32>(e.width), height = static_cast<png_uint_32>(e.height);
  if (e.numbers) {
    png_set_IHDR(png, info, width, height, e.depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::array<png_color, 256> entries{};
    // The array holds 256 entries; encode_png_rows has refused longer palettes before this point.
    for (std::size_t i = 0; i < e.palette.size(); ++i) {
      const uint32_t c = e.palette[i];
      entries[i] = {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)};
    }
    png_set_PLTE(png, info, entries.data(), static_cast<int>(e.palette.size()));
  } else {
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  }
  png_write_info(png, info);
  write_rows(png, e);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Empty `bytes` means the encoder failed, and it is refused before the file is opened, so whatever
// stands at `path` is left alone.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  if (bytes.empty()) {
    error = "PNG encoding failed for '" + path + "'";
    return false;
  }
  OutputFile file;
  if (!file.open(path) || !file.write(bytes.data(), bytes.size()) || !file.close()) {
    error = file.error();
    file.discard();
    return false;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> encode_png_rows(int width, int height, const std::vector<uint32_t>& palette,
                                     const PngRows& rows) {
  if (width <= 0 || height <= 0 || palette.empty() || palette.size() > 256) return {};
  auto e = std::make_unique<Encoding>();
  e->width = width;
  e->height = height;
  e->numbers = &rows;
  e->palette = palette;
  // 16 colours still fit four bits, as numbers 0 to 15; a 17th moves the whole picture to a byte a
  // pixel.
  e->depth = palette.size() <= 16 ? 4 : 8;
  if (!encode(*e)) return {};
  return std::move(e->out);
}

std::vector<uint8_t> encode_png(const IndexedImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.palette.empty() || image.palette.size() > 256 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
    return {};
  // A palette that uses at most 16 of its colours is written with 4 bits a pixel, its colours
  // renumbered in order of their numbers.
  std::array<bool, 256> used{};
  for (uint8_t p : image.pixels) used[p] = true;
  std::array<uint8_t, 256> number{};
  std::vector<uint32_t> palette;
  // If the pixels use only 3, 7 and 200, these become 0, 1 and 2. A number past the end of the
  // palette is drawn black.
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    number[i] = static_cast<uint8_t>(palette.size());
    palette.push_back(i < static_cast<int>(image.palette.size()) ? image.palette[i] : 0);
  }
  // With more than 16 numbers in use they keep their values, and the palette is padded with black
  // up to the highest one: 20 colours and a highest number of 30 make 31 entries. That highest
  // number is at least 16, so the palette is too long for the 4-bit form, which would cut the
  // numbers short.
  if (palette.size() > 16) {
    palette.assign(image.palette.begin(), image.palette.end());
    for (int i = 0; i < 256; ++i) number[i] = static_cast<uint8_t>(i);
    std::size_t entries = 0;  // every number used names a colour
    for (int i = 0; i < 256; ++i)
      if (used[i]) entries = static_cast<std::size_t>(i) + 1;
    palette.resize(std::max(palette.size(), entries), 0);
  }
  const std::size_t w = static_cast<std::size_t>(image.width);
  const PngRows rows = [&](int y, uint8_t* out) {
    const uint8_t* from = &image.pixels[static_cast<std::size_t>(y) * w];
    for (std::size_t x = 0; x < w; ++x) out[x] = number[from[x]];
  };
  return encode_png_rows(image.width, image.height, palette, rows);
}

std::vector<uint8_t> encode_png(const vpc::Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
    return {};
  IndexedImage indexed;
  // On false, `indexed` is only partly filled and is ignored; the picture is then written as true
  // colour from `image` itself.
  if (to_indexed(image, indexed)) {
    // Numbered in order of first use, so every number names a colour that is used.
    const std::size_t w = static_cast<std::size_t>(image.width);
    const PngRows rows = [&](int y, uint8_t* out) {
      std::memcpy(out, &indexed.pixels[static_cast<std::size_t>(y) * w], w);
    };
    return encode_png_rows(image.width, image.height, indexed.palette, rows);
  }
  auto e = std::make_unique<Encoding>();
  e->width = image.width;
  e->height = image.height;
  e->rgb = &image;
  if (!encode(*e)) return {};
  return std::move(e->out);
}

std::vector<uint8_t> encode_png(const vpc::NumberedImage& image) {
  // Clamped because this runs before the width is checked: a negative width converted to size_t
  // would become a huge number.
  const std::size_t w = static_cast<std::size_t>(std::max(image.width, 0));
  if (image.width <= 0 || image.height <= 0 || image.colours.empty() || image.colours.size() > 256 ||
      image.numbers.size() != w * static_cast<std::size_t>(image.height))
    return {};
  // Numbered as the true-colour picture is: colours in order of first use, and a colour that
  // two numbers show written once.
  std::array<int, 256> renumber;
  // -1 marks a number not met yet, which is why the entries are int and not bytes.
  renumber.fill(-1);
  std::vector<uint32_t> palette;
  // Pixels 5, 2, 5, 9, where 5 and 9 show the same colour, give 5 the index 0, 2 the index 1 and 9
  // the index 0 again. The palette search runs only at the first sight of a number, so at most 256
  // times however large the picture.
  for (uint8_t n : image.numbers) {
    if (renumber[n] >= 0) continue;
    // A number without a colour rejects the whole picture here, where the IndexedImage form would
    // paint it black.
    if (n >= image.colours.size()) return {};
    const uint32_t rgb = image.colours[n] & 0xFFFFFF;
    const auto found = std::find(palette.begin(), palette.end(), rgb);
    renumber[n] = static_cast<int>(found - palette.begin());
    if (found == palette.end()) palette.push_back(rgb);
  }
  const PngRows rows = [&](int y, uint8_t* out) {
    const uint8_t* from = &image.numbers[static_cast<std::size_t>(y) * w];
    for (std::size_t x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(renumber[from[x]]);
  };
  return encode_png_rows(image.width, image.height, palette, rows);
}

// Takes bytes already encoded and writes them as they are; an empty vector is reported as a failed
// encoding.
bool write_png(const std::string& path, const std::vector<uint8_t>& png, std::string& error) {
  return write_file(path, png, error);
}

bool write_png(const std::string& path, const vpc::Image& image, std::string& error) {
  return write_file(path, encode_png(image), error);
}

bool write_png(const std::string& path, const IndexedImage& image, std::string& error) {
  return write_file(path, encode_png(image), error);
}

}  // namespace host
