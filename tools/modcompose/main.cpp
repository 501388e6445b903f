// modcompose TUNE OUTPUT: writes a composed module. TUNE is "exit" (the exit screen's music) or
// "tone" (a short test tone).
#include <cstdio>
#include <string>

#include "tools/modcompose/compose.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s exit|tone OUTPUT.MOD\n", argv[0]);
    return 2;
  }
  const std::string tune = argv[1];
  modcompose::Module module;
  if (tune == "exit") {
    module = modcompose::exit_tune();
  } else if (tune == "tone") {
    module = modcompose::test_tone(2);
  } else {
    std::fprintf(stderr, "%s: unknown tune '%s' (exit, tone)\n", argv[0], argv[1]);
    return 2;
  }
  const std::string bytes = modcompose::write_mod(module);
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f) {
    std::fprintf(stderr, "%s: cannot write '%s'\n", argv[0], argv[2]);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written) {
    std::fprintf(stderr, "%s: cannot write '%s'\n", argv[0], argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
