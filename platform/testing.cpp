/*
 * Sets up, runs and reads back tests on a whole machine. TempDir gives a test its own host folder.
 * run_program parses the key script, fills a MachineConfig, runs the named program and hands back
 * the machine with the result, and the row and cell readers then look at that machine's text
 * memory. They index from the start of the text array, so they read page 0 whichever page is
 * displayed. Rows and columns count from 1, and a row takes 160 bytes: 80 pairs of character and
 * attribute.
 */
#include "platform/testing.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vpc::testing {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("vpc-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // A process id can come round again, so whatever an earlier process left under this name is
  // removed first.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload reports a failure without throwing, which a destructor must not do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Run run_program(std::vector<ProgramEntry> programs, std::string_view program, std::string_view keys, std::string dir,
                Nanos stop_at, std::string_view tail, std::function<void(MachineConfig&)> adjust) {
  MachineConfig config;
  config.programs = std::move(programs);
  config.dir = dir.empty() ? std::filesystem::temp_directory_path().string() : dir;
  config.stop_at = stop_at;
  std::string error;
  auto items = parse_key_script(keys, error);
  if (!items) throw std::invalid_argument("bad key script: " + error);
  config.keys = std::move(*items);
  // Runs after the other settings are filled in, so adjust can override them before the machine is
  // built.
  if (adjust) adjust(config);
  Run run;
  run.machine = std::make_unique<Machine>(std::move(config));
  run.result = run.machine->run(program, tail);
  return run;
}

std::string screen_row(const Machine& m, int row) {
  std::string line;
  for (int c = 0; c < 80; ++c) line += static_cast<char>(m.vga().text[static_cast<std::size_t>((row - 1) * 160 + c * 2)]);
  return cp437_to_utf8(line);
}

TextRow text_row(const Machine& m, int row) {
  TextRow r;
  const auto cell = [&m, row](int c, int byte) { return m.vga().text[static_cast<std::size_t>((row - 1) * 160 + c * 2 + byte)]; };
  for (int c = 0; c < 80; ++c) r.text += static_cast<char>(cell(c, 0));
  // On a blank row the search gives npos, and npos + 1 is 0, so the whole text is erased.
  r.text.erase(r.text.find_last_not_of(' ') + 1);
  char hex[3];
  for (int c = 0; c < 80;) {
    int n = 1;
    while (c + n < 80 && cell(c + n, 1) == cell(c, 1)) ++n;
    std::snprintf(hex, sizeof hex, "%02X", cell(c, 1));
    if (!r.attributes.empty()) r.attributes += ' ';
    r.attributes += hex;
    if (c + n < 80) r.attributes += "*" + std::to_string(n);
    c += n;
  }
  return r;
}

std::ostream& operator<<(std::ostream& out, const TextRow& row) {
  return out << '"' << row.text << "\" [" << row.attributes << ']';
}

uint8_t char_at(const Machine& m, int row, int column) {
  return m.vga().text[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2)];
}

uint8_t attr_at(const Machine& m, int row, int column) {
  return m.vga().text[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2 + 1)];
}

}  // namespace vpc::testing
