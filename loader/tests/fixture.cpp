/*
 * Builds inputs for the tests and runs them as programs on an emulated machine. A routine run
 * prepares its own state, sets up the screen, palette and font, and then calls the test's body; a
 * loader run goes through the program's normal entry instead. The content structure refers to text
 * and song bytes held elsewhere, so their storage has to last as long as the run.
 */
#include "loader/tests/fixture.h"

#include <cstring>

namespace loader::testing {

// Each call refills and returns the same static block, so a caller that needs two pictures must
// copy the first.
PictureBlock& flat_picture(uint8_t colour) {
  static PictureBlock block;
  for (int i = 0; i < 256; ++i) {
    // Levels stay within the DAC's 0 to 63: entry 100 gets 36, 25, 27.
    block[i * 3] = static_cast<uint8_t>(i % 64);
    block[i * 3 + 1] = static_cast<uint8_t>((i / 4) % 64);
    block[i * 3 + 2] = static_cast<uint8_t>((255 - i) % 64);
  }
  std::memset(block.data() + kPaletteBytes, colour, kPixels);
  return block;
}

RoutineRun run_routine(std::function<void(LoaderState&)> body, std::string_view text, const PictureBlock* picture,
                       std::function<void(vpc::MachineConfig&)> adjust) {
  RoutineRun r;
  // The string lives on the heap so that its characters keep their address when the result is
  // moved; the state's scroll text points at them.
  r.text = std::make_unique<std::string>(text);
  r.state = std::make_unique<LoaderState>();
  LoaderContent content = shipped_content();
  content.scroll_text = {reinterpret_cast<const uint8_t*>(r.text->data()), r.text->size()};
  if (picture) content.picture_block = picture;
  init_state(*r.state, content);
  auto routine = [state = r.state.get(), body = std::move(body)](std::string_view) {
    pc::bios_set_mode(0x13);
    pc::use_run_state(*state);
    // Comes after the mode set, which loads default colours of its own.
    load_picture_palette();
    font_setup();
    body(*state);
    return 0;
  };
  r.run = vpc::testing::run_program({{"T.EXE", routine}}, "T.EXE", "", "", vpc::kNever, "", adjust);
  return r;
}

vpc::testing::Run run_loader(const LoaderContent& content, std::string_view keys, vpc::Nanos stop_at,
                             std::function<void(vpc::MachineConfig&)> adjust) {
  auto program = [content](std::string_view) { return loader_run(content); };
  return vpc::testing::run_program({{"LOADER.EXE", program}}, "LOADER.EXE", keys, "", stop_at, "", adjust);
}

LoaderContent quick_content(std::string_view text, std::span<const uint8_t> song) {
  static std::vector<std::string> texts;  // kept for the run, which may outlive the caller's string
  texts.emplace_back(text);
  LoaderContent c = shipped_content();
  c.settings = {0, 0, 0};
  c.scroll_text = {reinterpret_cast<const uint8_t*>(texts.back().data()), texts.back().size()};
  // An empty span keeps the shipped song; a given one is not copied.
  if (!song.empty()) c.song = song;
  return c;
}

// The count is a single byte, so at most 255 notes can be declared. Durations are stored low byte
// first: 4800 (0x12C0) becomes C0, 12.
std::vector<uint8_t> make_song(const std::vector<std::array<int, 3>>& notes) {
  std::vector<uint8_t> song(kSongHeaderBytes + notes.size() * 4, 0);
  song[20] = static_cast<uint8_t>(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    song[36 + i * 4] = static_cast<uint8_t>(notes[i][0]);
    song[37 + i * 4] = static_cast<uint8_t>(notes[i][1]);
    song[38 + i * 4] = static_cast<uint8_t>(notes[i][2] & 0xFF);
    song[39 + i * 4] = static_cast<uint8_t>(notes[i][2] >> 8);
  }
  return song;
}

// The hook keeps a reference to the list, which must outlive the run.
std::function<void(vpc::MachineConfig&)> record_speaker(std::vector<SpeakerEvent>& events) {
  return [&events](vpc::MachineConfig& c) {
    c.trace = [&events](const vpc::TraceEvent& e) {
      if (e.event != "speaker") return;
      SpeakerEvent s{e.t, false, 0};
      for (const auto& [name, value] : e.fields) {
        if (name == "on") s.on = std::get<bool>(value);
        if (name == "divisor") s.divisor = std::get<int64_t>(value);
      }
      events.push_back(s);
    };
  };
}

}  // namespace loader::testing
