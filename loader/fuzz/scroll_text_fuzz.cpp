// Runs the intro over an arbitrary scroll text for a few seconds of virtual time, with the
// shipped picture and effects that take no time, and with a song of its own so that the music
// commands have notes to play.
#include <cstddef>
#include <cstdint>
#include <span>

#include "loader/loader.h"
#include "platform/machine.h"

namespace {

std::array<uint8_t, 36 + 3 * 4> make_song() {
  std::array<uint8_t, 36 + 3 * 4> song{};
  song[20] = 3;
  const uint8_t notes[] = {4, 0x10, 100, 0, 8, 0xC5, 200, 0, 2, 0x00, 50, 0};
  std::copy(std::begin(notes), std::end(notes), song.begin() + 36);
  return song;
}
const auto kFuzzSong = make_song();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  loader::LoaderContent content = loader::shipped_content();
  content.settings = {0, 0, 0};
  content.scroll_text = std::span<const uint8_t>(data, size);
  content.song = kFuzzSong;
  vpc::MachineConfig config;
  config.programs = {{"LOADER.EXE", [content](std::string_view) { return loader::loader_run(content); }}};
  config.stop_at = 4 * vpc::kSecond;
  vpc::Machine machine(std::move(config));
  machine.run("LOADER.EXE");
  return 0;
}
