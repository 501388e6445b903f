// Draws the intro's logo picture of the group: chrome-edged "tAVRO" letters filled with a
// flowing fire gradient, a dithered glow, copper rules, stars over a dusk sky and a grid floor.
// The picture is indexed; the colour ranges that the intro cycles carry cyclic gradients:
//   64-96   the letter fill (rotated toward low every frame)
//   97-128  the copper rules (rotated toward high every frame)
//   129-145 the glow around the letters, also the left half of the scroll text (every 5th frame)
//
//   logogen OUTPUT.png
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int W = 320, H = 200;

struct Rgb {
  double r, g, b;  // VGA levels 0-63
};

std::array<Rgb, 256> palette{};
std::vector<uint8_t> pixels(W * H, 0);

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// A gradient through the stops, spread over entries first .. first+count-1. A cyclic gradient
// ends where it began, so that its rotation shows no seam.
void ramp(int first, int count, std::vector<Rgb> stops, bool cyclic) {
  if (cyclic) stops.push_back(stops.front());
  for (int i = 0; i < count; ++i) {
    const double t = cyclic ? double(i) / count : (count == 1 ? 0 : double(i) / (count - 1));
    const double pos = t * (stops.size() - 1);
    const int k = std::min<int>(static_cast<int>(pos), static_cast<int>(stops.size()) - 2);
    palette[first + i] = mix(stops[k], stops[k + 1], pos - k);
  }
}

void make_palette() {
  ramp(1, 15, {{0, 0, 6}, {6, 0, 14}, {16, 2, 24}}, false);           // sky, top to horizon
  ramp(16, 16, {{8, 8, 14}, {63, 63, 63}}, false);                     // stars
  ramp(32, 16, {{6, 6, 14}, {30, 34, 48}, {63, 63, 63}}, false);       // chrome edge, dark to lit
  ramp(48, 16, {{1, 0, 3}, {10, 6, 16}}, false);                       // outline and shadow
  ramp(64, 33, {{14, 0, 4}, {48, 6, 0}, {63, 34, 0}, {63, 60, 36}, {63, 34, 0}, {48, 6, 0}}, true);
  ramp(97, 32, {{0, 0, 22}, {0, 36, 63}, {56, 63, 63}, {36, 0, 60}}, true);
  ramp(129, 17, {{14, 0, 34}, {34, 22, 63}, {58, 56, 63}, {34, 22, 63}}, true);
  ramp(146, 20, {{54, 50, 63}, {44, 20, 60}, {40, 0, 40}}, false);     // scroll text, right half
  ramp(166, 16, {{14, 0, 24}, {63, 14, 56}}, false);                   // floor grid, far to near
  palette[182] = {3, 0, 7};                                            // floor
  ramp(200, 16, {{20, 20, 34}, {63, 63, 63}, {30, 30, 44}}, false);    // small lettering
}

// ---- the letters as distances to their strokes -------------------------------------------

struct Seg {
  double x0, y0, x1, y1;
};
std::vector<Seg> strokes;
constexpr double kStroke = 6.5;  // half the stroke width

void line(double x0, double y0, double x1, double y1) { strokes.push_back({x0, y0, x1, y1}); }
void arc(double cx, double cy, double rx, double ry, double a0, double a1) {
  const int n = 24;
  for (int i = 0; i < n; ++i) {
    const double t0 = a0 + (a1 - a0) * i / n, t1 = a0 + (a1 - a0) * (i + 1) / n;
    line(cx + rx * std::cos(t0), cy + ry * std::sin(t0), cx + rx * std::cos(t1), cy + ry * std::sin(t1));
  }
}

void make_letters() {
  const double top = 52, bottom = 112, mid = (top + bottom) / 2;
  double x = 32;
  // t
  line(x + 10, top + 8, x + 10, bottom - 10);
  line(x, top + 22, x + 26, top + 22);
  arc(x + 22, bottom - 12, 12, 10, M_PI, M_PI / 2 * 0.2);
  x += 40;
  // A
  line(x, bottom, x + 24, top);
  line(x + 24, top, x + 48, bottom);
  line(x + 12, mid + 10, x + 36, mid + 10);
  x += 60;
  // V
  line(x, top, x + 24, bottom);
  line(x + 24, bottom, x + 48, top);
  x += 58;
  // R
  line(x, top, x, bottom);
  line(x, top, x + 22, top);
  arc(x + 22, top + 16, 16, 16, -M_PI / 2, M_PI / 2);
  line(x + 22, top + 32, x, top + 32);
  line(x + 14, top + 32, x + 38, bottom);
  x += 52;
  // O
  arc(x + 24, mid, 24, 30, 0, 2 * M_PI);
}

double seg_distance(const Seg& s, double px, double py) {
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (s.x0 + t * dx), py - (s.y0 + t * dy));
}

double logo_distance(double px, double py) {
  double d = 1e9;
  for (const Seg& s : strokes) d = std::min(d, seg_distance(s, px, py));
  return d - kStroke;
}

// ---- small lettering, a 5x7 pixel font -------------------------------------------------------

const char* glyph5x7(char c) {
  switch (c) {
    case 'A': return " ### #   ##   #######   ##   ##   #";
    case 'R': return "#### #   ##   ##### # #  #  # #   #";
    case 'T': return "#####  #    #    #    #    #    #  ";
    case 'P': return "#### #   ##   ##### #    #    #    ";
    case 'C': return " ### #   ##    #    #    #   # ### ";
    case 'K': return "#   ##  # # #  ##   # #  #  # #   #";
    case 'V': return "#   ##   ##   ##   # # #  # #   # ";
    case 'G': return " ### #   ##    # ####   ##   # ### ";
    case 'U': return "#   ##   ##   ##   ##   ##   # ### ";
    case 'E': return "######    #    #### #    #    #####";
    default: return nullptr;
  }
}

void small_text(const char* text, int y, int scale) {
  int width = 0;
  for (const char* p = text; *p; ++p) width += 6 * scale;
  int x = (W - width) / 2;
  for (const char* p = text; *p; ++p, x += 6 * scale) {
    const char* g = glyph5x7(*p);
    if (!g) continue;
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c) {
        if (g[r * 5 + c] != '#') continue;
        for (int sy = 0; sy < scale; ++sy)
          for (int sx = 0; sx < scale; ++sx) {
            const int px = x + c * scale + sx, py = y + r * scale + sy;
            pixels[(py + 1) * W + px + 1] = 48;  // shadow
            pixels[py * W + px] = static_cast<uint8_t>(200 + std::min(15, (r * scale + sy) * 15 / (7 * scale - 1)));
          }
      }
  }
}

// ---- the scene ---------------------------------------------------------------------------

constexpr int kHorizon = 150;
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

uint32_t rng = 0x7A5E1994;
uint32_t next_random() {
  rng ^= rng << 13;
  rng ^= rng >> 17;
  rng ^= rng << 5;
  return rng;
}

void draw_background() {
  for (int y = 0; y < kHorizon; ++y)
    for (int x = 0; x < W; ++x) pixels[y * W + x] = static_cast<uint8_t>(1 + std::min(14, y * 15 / kHorizon));
  for (int i = 0; i < 170; ++i) {
    const int x = next_random() % W, y = next_random() % (kHorizon - 4);
    const int level = next_random() % 16;
    pixels[y * W + x] = static_cast<uint8_t>(16 + level);
    if (level > 13 && x > 1 && x < W - 2 && y > 1) {  // the brightest get a small cross
      pixels[y * W + x - 1] = pixels[y * W + x + 1] = 22;
      pixels[(y - 1) * W + x] = pixels[(y + 1) * W + x] = 22;
    }
  }
  // The floor: lines toward a vanishing point above the horizon, rows closer together far off.
  for (int y = kHorizon; y < H; ++y)
    for (int x = 0; x < W; ++x) pixels[y * W + x] = 182;
  for (int k = 0; k < 9; ++k) {
    const double t = double(k) / 8;
    const int y = kHorizon + static_cast<int>(std::round((H - 1 - kHorizon) * t * t));
    for (int x = 0; x < W; ++x) pixels[y * W + x] = static_cast<uint8_t>(166 + std::min(15, static_cast<int>(t * 15)));
  }
  for (int k = -12; k <= 12; ++k) {
    for (int y = kHorizon; y < H; ++y) {
      const double depth = double(y - kHorizon) / (H - kHorizon);
      const int x = static_cast<int>(std::round(160 + k * 8 + k * 40 * depth));
      if (x >= 0 && x < W) pixels[y * W + x] = static_cast<uint8_t>(166 + std::min(15, static_cast<int>(depth * 15)));
    }
  }
}

void draw_copper_rule(int y0) {
  for (int y = y0; y < y0 + 3; ++y)
    for (int x = 0; x < W; ++x) pixels[y * W + x] = static_cast<uint8_t>(97 + (x / 2 + (y - y0)) % 32);
}

void draw_logo() {
  std::vector<double> d(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) d[y * W + x] = logo_distance(x + 0.5, y + 0.5);
  auto at = [&](int x, int y) { return d[std::clamp(y, 0, H - 1) * W + std::clamp(x, 0, W - 1)]; };
  const double lx = -0.6, ly = -0.8;  // light from the top left
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double v = at(x, y);
      uint8_t& p = pixels[y * W + x];
      if (v < -2.2) {
        // The fill runs diagonally through the fire gradient; the cycling makes it flow.
        p = static_cast<uint8_t>(64 + static_cast<int>(std::floor((y * 0.9 + x * 0.3) / 1.6)) % 33);
      } else if (v < 0) {
        const double nx = at(x + 1, y) - at(x - 1, y), ny = at(x, y + 1) - at(x, y - 1);
        const double len = std::hypot(nx, ny);
        const double lit = len > 0 ? -(nx * lx + ny * ly) / len : 0;  // the edge faces outward
        p = static_cast<uint8_t>(32 + std::clamp(static_cast<int>((lit + 1) / 2 * 15.99), 0, 15));
      } else if (v < 1.5) {
        p = 48;
      } else if (at(x - 4, y - 4) < 0) {
        p = 49;  // drop shadow
      } else if (v < 10 && kBayer[y & 3][x & 3] < 16 * (1 - v / 10) * 0.9) {
        p = static_cast<uint8_t>(129 + static_cast<int>(v * 1.7) % 17);
      }
    }
}

bool write_png(const char* path) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::array<png_color, 256> colours{};
  for (int i = 0; i < 256; ++i) {
    // Each 6-bit level stored as the 8-bit value a VGA shows for it.
    auto level = [](double v) {
      const int six = std::clamp(static_cast<int>(std::lround(v)), 0, 63);
      return static_cast<png_byte>(six << 2 | six >> 4);
    };
    colours[i] = {level(palette[i].r), level(palette[i].g), level(palette[i].b)};
  }
  png_set_PLTE(png, info, colours.data(), 256);
  png_write_info(png, info);
  for (int y = 0; y < H; ++y) png_write_row(png, pixels.data() + y * W);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: logogen OUTPUT.png\n");
    return 2;
  }
  make_palette();
  make_letters();
  draw_background();
  draw_copper_rule(38);
  draw_copper_rule(124);
  draw_logo();
  small_text("ART PACK", 133, 2);
  if (!write_png(argv[1])) {
    std::fprintf(stderr, "logogen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
