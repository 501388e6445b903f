// A run-interface binary with small programs of its own, so the terminal front end can be tried
// in a real terminal without the pack's programs:
//   terminal_probe PROGRAM [options]     PROGRAM: SHOW.EXE, KEYS.EXE or CRASH.EXE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontends/host.h"
#include "platform/pc.h"

namespace {

void put(int row, int column, uint8_t ch, uint8_t attr) {
  uint8_t* cell = pc::text_memory() + (row * 80 + column) * 2;
  cell[0] = ch;
  cell[1] = attr;
}

void put_text(int row, int column, std::string_view text) {
  for (char c : text) put(row, column++, static_cast<uint8_t>(c), 0x07);
}

// Types HOSTILE.ANS of the current folder to standard output, then shows every character of the
// PC in every colour pair, and waits for a key: 'q' ends with status 0, any other with 5.
int show_main(std::string_view) {
  if (const int h = pc::dos_open("HOSTILE.ANS", 0); h >= 0) {
    char buffer[512];
    int n;
    while ((n = pc::dos_read(h, buffer, sizeof buffer)) > 0) pc::dos_write(1, buffer, n);
    pc::dos_close(h);
  }
  for (int i = 0; i < 256; ++i) {
    put(16 + i / 64, 8 + i % 64, static_cast<uint8_t>(i),
        static_cast<uint8_t>((i % 16) | ((i / 16) % 8) << 4));
  }
  pc::bios_set_cursor(22, 40);
  const uint16_t key = pc::bios_read_key();
  return (key & 0xFF) == 'q' ? 0 : 5;
}

// Lists the BIOS word of every key typed (scan code, then character code) until 'q'.
int keys_main(std::string_view) {
  put_text(0, 0, "keys:");
  for (int n = 0;; ++n) {
    const uint16_t key = pc::bios_read_key();
    char word[8];
    std::snprintf(word, sizeof word, "%04X", key);
    put_text(1 + n / 13, (n % 13) * 6, word);
    if ((key & 0xFF) == 'q') return 0;
  }
}

// Waits for a key, then fails as a program can: 'a' aborts, 's' writes where nothing is mapped.
int crash_main(std::string_view) {
  put_text(0, 0, "crash: a aborts, s faults");
  const uint16_t key = pc::bios_read_key();
  if ((key & 0xFF) == 'a') std::abort();
  if ((key & 0xFF) == 's') {
    // An address no process has mapped: a real fault, not one a sanitizer reports first.
    volatile int* volatile nowhere = reinterpret_cast<volatile int*>(std::uintptr_t{16});
    *nowhere = 1;
  }
  return 0;
}

}  // namespace

namespace host {
void register_terminal_frontend();
void register_builtin_frontends() { register_terminal_frontend(); }

std::vector<vpc::ProgramEntry> program_table() {
  return {
      {"SHOW.EXE", &show_main, 0x0400}, {"KEYS.EXE", &keys_main, 0x0400}, {"CRASH.EXE", &crash_main, 0x0400}};
}
}  // namespace host

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [options]   (SHOW.EXE, KEYS.EXE, CRASH.EXE)\n", argv[0]);
    return 2;
  }
  const char* program = argv[1];
  argv[1] = argv[0];
  return host::host_main(argc - 1, argv + 1, program);
}
