// Checks a speaker song and shows the note records the intro would play, one a line:
//
//   songgen SONG.mid|SONG.play [OUT.bin]
//
// With OUT.bin it also writes the song's 10,000 bytes as the intro holds them.
#include <cstdio>
#include <fstream>

#include "tools/songgen/song.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: songgen SONG.mid|SONG.play [OUT.bin]\n");
    return 2;
  }
  try {
    const auto records = songgen::read_song_file(argv[1]);
    std::printf("%zu notes\n", records.size());
    for (const auto& r : records)
      std::printf("octave %u pitch %2u articulation %2u duration %5u\n", r.octave, r.pitch, r.articulation,
                  r.duration);
    if (argc == 3) {
      const auto bytes = songgen::song_bytes(records);
      std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) throw songgen::SongError{std::string("cannot write ") + argv[2]};
    }
  } catch (const songgen::SongError& e) {
    std::fprintf(stderr, "songgen: %s\n", e.message.c_str());
    return 1;
  }
  return 0;
}
