// Writes a gallery of a folder's ANSI files as one static page: a thumbnail of each file's first
// screen, the whole file as the DOS console drew it, and its SAUCE record, sortable by name,
// author, group and date. It opens offline: no script, style or picture comes from elsewhere.
//   gallery COMMAND DIR OUT_DIR
// COMMAND is the interpreter that draws each file headless (`command --scrollback /c type`), one
// process a file, into OUT_DIR/pictures/NNNN.png (NNNN the file's place in the sorted list, from
// 0001), with NNNN-thumb.png beside it. Every name and field is escaped: a file can never add
// markup to the page.
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/gallery/sauce.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kScreenHeight = 400;  // 25 rows of 16 lines: the first screen of the picture
constexpr int kThumbScale = 4;      // 720x400 becomes 180x100

struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // 3 bytes a pixel
};

// The top `max_rows` rows of a PNG as RGB; false when it cannot be read.
bool read_top(const fs::path& path, int max_rows, Rgb& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    const int height = static_cast<int>(png_get_image_height(png, info));
    out.height = std::min(height, max_rows);
    // A picture of another shape than 8-bit RGB rows (interlaced) is not one of ours.
    ok = png_get_rowbytes(png, info) == static_cast<std::size_t>(out.width) * 3 &&
         png_get_interlace_type(png, info) == PNG_INTERLACE_NONE && out.width > 0;
    if (ok) {
      out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
      // Rows come in order: the rest of a tall picture is never decoded.
      for (int y = 0; y < out.height; ++y)
        png_read_row(png, out.pixels.data() + static_cast<std::size_t>(y) * out.width * 3, nullptr);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return ok;
}

// Each block of scale x scale pixels averaged: the text stays legible at a quarter of the size.
Rgb shrink(const Rgb& in, int scale) {
  Rgb out;
  out.width = in.width / scale;
  out.height = in.height / scale;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx)
            sum += in.pixels[(static_cast<std::size_t>(y * scale + dy) * in.width + x * scale + dx) * 3 + c];
        out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 3 + c] =
            static_cast<uint8_t>(sum / (scale * scale));
      }
  return out;
}

bool write_rgb(const fs::path& path, const Rgb& image) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
      png_write_row(png, image.pixels.data() + static_cast<std::size_t>(y) * image.width * 3);
    png_write_end(png, info);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A host file name as UTF-8 text for the page; bytes that are not UTF-8 are shown as U+FFFD.
std::string shown_name(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<uint8_t>(name[i]);
    const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool valid = length > 0 && i + length <= name.size();
    for (int k = 1; valid && k < length; ++k) valid = (static_cast<uint8_t>(name[i + k]) & 0xC0) == 0x80;
    if (valid) {
      out.append(name, i, static_cast<std::size_t>(length));
      i += static_cast<std::size_t>(length);
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

const char* kPageHead = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>@TITLE@</title>
<style>
body { background: #000; color: #aaa; font: 15px/1.4 monospace; margin: 1em; }
h1 { color: #fff; font-size: 1.3em; }
table { border-collapse: collapse; }
th, td { padding: 4px 10px; text-align: left; vertical-align: top; border-bottom: 1px solid #333; }
th button { background: none; border: 0; color: #5ff; font: inherit; cursor: pointer; padding: 0; }
th[aria-sort] button::after { content: " \25B2"; }
th[aria-sort="descending"] button::after { content: " \25BC"; }
td.thumb img { display: block; width: 180px; height: 100px; image-rendering: auto; }
a { color: #5f5; }
.none { color: #555; }
</style>
</head>
<body>
<h1>@TITLE@</h1>
<p>@COUNT@ ANSI files. A thumbnail opens the whole file as the DOS console draws it. Sort by a column's name.</p>
<table id="gallery">
<thead><tr><th>screen</th><th data-key="name" aria-sort="ascending"><button type="button">name</button></th><th>title</th>
<th data-key="author"><button type="button">author</button></th><th data-key="group"><button type="button">group</button></th>
<th data-key="date"><button type="button">date</button></th><th>size</th><th>font</th><th>iCE colours</th></tr></thead>
<tbody>
)";

const char* kPageTail = R"(</tbody>
</table>
<script>
"use strict";
(function () {
  var body = document.querySelector("#gallery tbody");
  document.querySelectorAll("#gallery th[data-key] button").forEach(function (button) {
    button.addEventListener("click", function () {
      var th = button.parentNode, key = th.dataset.key;
      var descending = th.getAttribute("aria-sort") === "ascending";
      document.querySelectorAll("#gallery th[data-key]").forEach(function (h) { h.removeAttribute("aria-sort"); });
      th.setAttribute("aria-sort", descending ? "descending" : "ascending");
      var rows = Array.prototype.slice.call(body.rows);
      // Rows without the field go last either way; equal fields keep the order of the names.
      rows.sort(function (a, b) {
        var x = a.dataset[key], y = b.dataset[key];
        if (!x !== !y) return x ? -1 : 1;
        var c = x.localeCompare(y, undefined, { sensitivity: "base", numeric: true });
        if (descending) c = -c;
        return c || a.dataset.name.localeCompare(b.dataset.name);
      });
      rows.forEach(function (r) { body.appendChild(r); });
    });
  });
})();
</script>
</body>
</html>
)";

std::string replace_all(std::string text, std::string_view what, const std::string& with) {
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
  return text;
}

std::string cell(const std::string& text) {
  return text.empty() ? "<td class=\"none\">-</td>" : "<td>" + escape(text) + "</td>";
}

// The interpreter draws the file, shown under a plain 8.3 name in a folder of its own so that no
// host name (blanks, quotes, names DOS never had) reaches its command line; no shell is involved.
// The screen is cleared first, as a viewer shows a file: the prompt the command was typed at is
// not part of the art (a clear is not a scroll, so the picture keeps nothing of it).
bool draw(const std::string& command, const std::string& bytes, const fs::path& scratch, const fs::path& picture) {
  {
    std::ofstream art(scratch / "ART.ANS", std::ios::binary | std::ios::trunc);
    art << "\x1b[2J" << bytes;
    if (!art) {
      std::fprintf(stderr, "gallery: cannot write into %s\n", scratch.c_str());
      return false;
    }
  }
  std::vector<std::string> args = {
      command, "--video=none", "--dir=" + scratch.string(), "--scrollback=" + picture.string(), "/c",
      "type",  "ART.ANS"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "gallery: cannot start %s: %s\n", command.c_str(), std::strerror(spawned));
    return false;
  }
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::fprintf(stderr, "gallery: %s ended with status %d\n", command.c_str(),
               WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return false;
}

// One row of the table; false when the file could not be drawn.
bool write_row(std::ostream& page, const std::string& command, const fs::path& out, const fs::path& scratch,
               int index, const fs::path& file) {
  char stem[16];
  std::snprintf(stem, sizeof stem, "%04d", index);
  const fs::path full = out / "pictures" / (std::string(stem) + ".png");
  std::ifstream in(file, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "gallery: %s cannot be read\n", file.c_str());
    return false;
  }
  const std::string bytes = read.str();
  if (!draw(command, bytes, scratch, full)) {
    std::fprintf(stderr, "gallery: %s was not drawn\n", file.c_str());
    return false;
  }
  Rgb top;
  if (!read_top(full, kScreenHeight, top) ||
      !write_rgb(out / "pictures" / (std::string(stem) + "-thumb.png"), shrink(top, kThumbScale))) {
    std::fprintf(stderr, "gallery: %s: its picture %s cannot be read\n", file.c_str(), full.c_str());
    return false;
  }
  const std::optional<gallery::Sauce> sauce = gallery::read_sauce(bytes);
  const gallery::Sauce s = sauce.value_or(gallery::Sauce{});
  const std::string name = shown_name(file.filename().string());
  page << "<tr data-name=\"" << escape(name) << "\" data-author=\"" << escape(s.author) << "\" data-group=\""
       << escape(s.group) << "\" data-date=\"" << escape(s.date) << "\">";
  page << "<td class=\"thumb\"><a href=\"pictures/" << stem << ".png\"><img src=\"pictures/" << stem
       << "-thumb.png\" width=\"180\" height=\"100\" alt=\"the first screen of " << escape(name)
       << "\"></a></td>";
  page << "<td><a href=\"pictures/" << stem << ".png\">" << escape(name) << "</a></td>";
  page << cell(s.title) << cell(s.author) << cell(s.group) << cell(s.date);
  page << "<td>" << (sauce && s.file_size ? s.file_size : bytes.size()) << " bytes</td>";
  page << cell(s.font)
       << (sauce ? (s.ice_colours ? "<td>yes</td>" : "<td>no</td>") : "<td class=\"none\">-</td>");
  page << "</tr>\n";
  return true;
}

bool is_ansi(const fs::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".ans" || ext == ".asc" || ext == ".ice";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gallery COMMAND DIR OUT_DIR\n");
    return 2;
  }
  const std::string command = argv[1];
  const fs::path dir = argv[2], out = argv[3];
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file() && is_ansi(e.path()) && e.path().filename().string()[0] != '.')
      files.push_back(e.path());
  if (ec) {
    std::fprintf(stderr, "gallery: %s: %s\n", dir.c_str(), ec.message().c_str());
    return 2;
  }
  if (files.empty()) {
    std::fprintf(stderr, "gallery: %s holds no ANSI files (*.ANS, *.ASC, *.ICE)\n", dir.c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());
  fs::create_directories(out / "pictures", ec);
  char scratch_name[] = "/tmp/gallery-XXXXXX";
  if (ec || !mkdtemp(scratch_name)) {
    std::fprintf(stderr, "gallery: cannot make %s/pictures or a scratch folder\n", out.c_str());
    return 1;
  }
  const fs::path scratch = scratch_name;
  std::ostringstream rows;
  int failed = 0, index = 0;
  for (const fs::path& file : files) failed += !write_row(rows, command, out, scratch, ++index, file);
  fs::remove_all(scratch, ec);
  fs::path folder = fs::absolute(dir).lexically_normal();
  if (folder.filename().empty()) folder = folder.parent_path();  // given with a trailing slash
  std::string head = replace_all(kPageHead, "@TITLE@", escape(shown_name(folder.filename().string())));
  head = replace_all(head, "@COUNT@", std::to_string(files.size() - static_cast<std::size_t>(failed)));
  // Written beside its place and renamed: a gallery being made never replaces one half written.
  const fs::path index_html = out / "index.html", part = out / ".index.html.part";
  {
    std::ofstream page(part, std::ios::binary);
    page << head << rows.str() << kPageTail;
    page.close();
    if (!page) {
      std::fprintf(stderr, "gallery: cannot write %s\n", part.c_str());
      return 1;
    }
  }
  fs::rename(part, index_html, ec);
  if (ec) {
    std::fprintf(stderr, "gallery: cannot write %s: %s\n", index_html.c_str(), ec.message().c_str());
    return 1;
  }
  std::printf("gallery: %s (%zu of %zu files)\n", index_html.c_str(), files.size() - static_cast<std::size_t>(failed),
              files.size());
  return failed ? 1 : 0;
}
