// Timer music on the speaker, and the pauses counted in BIOS ticks.
#include <gtest/gtest.h>

#include <cmath>

#include "loader/tests/fixture.h"

namespace {

using loader::LoaderState;
using loader::testing::make_song;
using loader::testing::record_speaker;
using loader::testing::run_routine;
using loader::testing::SpeakerEvent;

constexpr double kTickMs = 65536.0 * 1000 / 1193182;

void wait_ticks(uint32_t n) {
  const uint32_t start = pc::bios_tick_count();
  while (pc::bios_tick_count() - start < n) {
  }
}

// Plays the song from the timer hook for `ticks` ticks; `during` runs after `at` ticks.
std::vector<SpeakerEvent> play(const std::vector<uint8_t>& song, uint32_t ticks, uint32_t at = 0,
                               std::function<void()> during = {}) {
  std::vector<SpeakerEvent> events;
  run_routine(
      [&](LoaderState& s) {
        s.song = song;
        loader::player_init();
        const pc::Vector old = pc::dos_get_vector(0x1C);
        pc::dos_set_vector(0x1C, &loader::timer_tick, &s);
        loader::music_command(1);
        wait_ticks(at);
        if (during) during();
        wait_ticks(ticks - at);
        pc::dos_set_vector(0x1C, old);
        loader::speaker_off();
      },
      "[END]", nullptr, record_speaker(events));
  return events;
}

// The "on" events as (divisor, ticks since the first on event).
std::vector<std::pair<int64_t, long>> notes_of(const std::vector<SpeakerEvent>& events) {
  std::vector<std::pair<int64_t, long>> out;
  vpc::Nanos t0 = -1;
  for (const auto& e : events) {
    if (!e.on) continue;
    if (t0 < 0) t0 = e.t;
    out.emplace_back(e.divisor, std::lround((e.t - t0) / 1e6 / kTickMs));
  }
  return out;
}

TEST(Music, TwoNotesRepeatWithoutAGap) {
  // 262 Hz for two ticks, 15803 Hz for one.
  const auto events = play(make_song({{3, 0x10, 96}, {8, 0xC0, 48}}), 12);
  const auto notes = notes_of(events);
  ASSERT_GE(notes.size(), 6u);
  const std::vector<std::pair<int64_t, long>> want = {{4554, 0}, {75, 2}, {4554, 3}, {75, 5}, {4554, 6}, {75, 8}};
  EXPECT_EQ(std::vector(notes.begin(), notes.begin() + 6), want);
}

TEST(Music, RestsAndArticulation) {
  // A note of two ticks, a rest of three: five ticks from one start of the note to the next.
  auto notes = notes_of(play(make_song({{3, 0x10, 96}, {0, 0x00, 144}}), 12));
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[1].second, 5);

  // Articulation 10: the speaker goes off at the first tick, the note still lasts five.
  const auto events = play(make_song({{4, 0x1A, 240}}), 12);
  ASSERT_GE(events.size(), 3u);
  EXPECT_TRUE(events[0].on);
  EXPECT_FALSE(events[1].on);
  EXPECT_NEAR((events[1].t - events[0].t) / 1e6, kTickMs, 0.1);
  EXPECT_TRUE(events[2].on);
  EXPECT_NEAR((events[2].t - events[0].t) / 1e6, 5 * kTickMs, 0.1);
}

TEST(Music, MusicOffSilencesAtTheNextTick) {
  vpc::Nanos off_at = 0;
  const auto events = play(make_song({{4, 0x10, 4800}}), 10, 3, [&] {
    loader::music_command(0);
    off_at = vpc::current_machine().now();
  });
  ASSERT_EQ(events.size(), 2u);  // on, then off at the next tick and nothing more
  EXPECT_TRUE(events[0].on);
  EXPECT_FALSE(events[1].on);
  EXPECT_GT(events[1].t, off_at);
  EXPECT_LE((events[1].t - off_at) / 1e6, kTickMs + 0.1);
}

TEST(Music, EmptySongStaysSilent) {
  EXPECT_TRUE(notes_of(play(make_song({}), 8)).empty());
  // A header that counts more notes than the song holds plays those it holds.
  auto song = make_song({{3, 0x10, 96}});
  song[20] = 200;
  const auto notes = notes_of(play(song, 8));
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[1], (std::pair<int64_t, long>{4554, 2}));
}

TEST(Music, DelayTicks) {
  struct Case {
    uint16_t hundredths;
    uint32_t ticks;
  } cases[] = {{0, 1}, {10, 2}, {100, 19}, {65529, 11927}, {65535, 11927}};
  for (const auto& c : cases) {
    uint32_t elapsed = 0;
    run_routine([&](LoaderState&) {
      wait_ticks(1);  // start right after a tick, so that the pause is t whole ticks
      const uint32_t t0 = pc::bios_tick_count();
      loader::delay_hundredths(c.hundredths);
      elapsed = pc::bios_tick_count() - t0;
    });
    EXPECT_EQ(elapsed, c.ticks) << c.hundredths;
  }
}

}  // namespace
