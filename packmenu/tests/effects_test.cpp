// The text screen effects on the virtual VGA: what each leaves in text memory and the CRT
// controller, midway and at the end, and how a key cuts the moving ones short.
#include <gtest/gtest.h>

#include "packmenu/tests/helpers.h"

namespace packmenu::testing {
namespace {

using vpc::kMillisecond;

// Every cell different, so a misplaced cell shows.
const ScreenPicture& pattern() {
  static const ScreenPicture p = [] {
    ScreenPicture q{};
    for (int i = 0; i < 2000; ++i) {
      q[static_cast<std::size_t>(2 * i)] = static_cast<uint8_t>(33 + i % 90);
      q[static_cast<std::size_t>(2 * i + 1)] = static_cast<uint8_t>(1 + i / 80 % 15);
    }
    return q;
  }();
  return p;
}

constexpr uint16_t kMarker = 0x4E4D;  // 'M' in yellow on red: what was on screen before

void fill_pages_with_marker() {
  uint8_t* text = pc::text_memory();
  for (int i = 0; i < 4000; ++i) {
    text[2 * i] = kMarker & 0xFF;
    text[2 * i + 1] = kMarker >> 8;
  }
}

vpc::Machine& machine() { return vpc::current_machine(); }

template <void (*Routine)()>
int run_plain(std::string_view) {
  fill_pages_with_marker();
  Routine();
  return 0;
}

template <void (*Transition)(const ScreenPicture&)>
int run_transition(std::string_view) {
  fill_pages_with_marker();
  Transition(pattern());
  return 0;
}

vpc::testing::Run run(vpc::ProgramMain main, std::string_view keys = "", vpc::Nanos stop = vpc::kNever) {
  return vpc::testing::run_program({{"TEST.EXE", main, 0x100}}, "TEST.EXE", keys, "", stop);
}

void drop_title() { drop_from_top(pattern()); }

TEST(DropFromTop, EachFrameBringsThePictureDownOneRowOverWhatWasThere) {
  // Frame k is written after k waits of 3000 iterations; sample in the middle of each wait.
  for (int k : {1, 2, 12, 24, 25}) {
    auto r = run(&run_plain<drop_title>, "", k * 3 * kMillisecond + kMillisecond);
    ASSERT_EQ(r.result.ended, vpc::Ended::stop);
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        const uint16_t want = row < k ? picture_word(pattern(), (25 - k + row) * 80 + col) : kMarker;
        ASSERT_EQ(page_word(*r.machine, 0, row * 80 + col), want)
            << "frame " << k << " row " << row << " col " << col;
      }
    }
  }
  auto done = run(&run_plain<drop_title>, "'x'");
  EXPECT_TRUE(page_shows(*done.machine, 0, pattern()));
  ASSERT_EQ(done.machine->key_buffer().keys().size(), 1u);  // it never looks at the keyboard
}

TEST(FoldUnfold, CellHeightStepsAndPageOneIsCleared) {
  struct Case {
    const char* name;
    vpc::ProgramMain main;
    int step;  // sampled in the middle of this step (32000 iterations each); -1: at the end
    uint8_t height;
  } cases[] = {
      {"unfold first", &run_plain<unfold>, 0, 2},  {"unfold midway", &run_plain<unfold>, 6, 8},
      {"unfold last", &run_plain<unfold>, 13, 15}, {"unfold end", &run_plain<unfold>, -1, 15},
      {"fold first", &run_plain<fold>, 0, 15},     {"fold midway", &run_plain<fold>, 6, 9},
      {"fold last", &run_plain<fold>, 13, 2},      {"fold end", &run_plain<fold>, -1, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(c.main, "", c.step < 0 ? vpc::kNever : (c.step * 32 + 16) * kMillisecond);
    EXPECT_EQ(r.machine->vga().crtc[0x09], c.height);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(page_word(*r.machine, 1, i), 0) << i;
    EXPECT_EQ(page_word(*r.machine, 0, 0), kMarker);  // the page on show is left alone
  }
}

TEST(SetDisplayStart, WritesBothBytesAtOnceInsideARetraceElseWaitsForOne) {
  struct Case {
    uint8_t wait_for;         // Input Status 1 bit 3 when the write is asked for
    uint64_t frames_waited;
  } cases[] = {{0x08, 0}, {0x00, 1}};
  for (const Case& c : cases) {
    uint64_t before = 0, after = 0;
    auto r = run([&](std::string_view) {
      pc::poll_port(0x3DA, 0x08, c.wait_for);
      before = machine().frames();
      set_display_start(0x0123);
      after = machine().frames();
      return 0;
    });
    EXPECT_EQ(after, before + c.frames_waited) << int(c.wait_for);
    EXPECT_EQ(r.machine->vga().display_start(), 0x0123u);
  }
}

TEST(PutCellSynced, WritesAtTheStartOfTheNextBlankingInterval) {
  vpc::Nanos written_at = 0;
  auto r = run([&](std::string_view) {
    pc::poll_port(0x3DA, 0x01, 0x01);  // already blanking: the write must wait for the next one
    put_cell_synced(2 * 81, 0x1F41);
    written_at = machine().now();
    return 0;
  });
  EXPECT_EQ(vpc::testing::char_at(*r.machine, 2, 2), 'A');
  EXPECT_EQ(vpc::testing::attr_at(*r.machine, 2, 2), 0x1F);
  EXPECT_EQ(vpc::Vga::status_at(written_at) & 1, 1);
  // A horizontal blanking lasts 160 dots (6.4 us): 8 us before, the display was still on.
  EXPECT_EQ(vpc::Vga::status_at(written_at - 8000) & 1, 0);
}

int cursor_program(std::string_view tail) {
  pc::bios_set_cursor_shape(tail == "hide" ? 0x06 : 0xE6, 0x07);
  if (tail == "hide")
    hide_cursor();
  else
    show_cursor();
  return 0;
}

TEST(Cursor, HideSetsBitFiveAndShowClearsBitsFiveToSeven) {
  auto hidden = vpc::testing::run_program({{"TEST.EXE", &cursor_program, 0x100}}, "TEST.EXE", "", "",
                                          vpc::kNever, "hide");
  EXPECT_EQ(hidden.machine->bda()[pc::bda::kCursorStart], 0x26);
  EXPECT_TRUE(hidden.machine->vga().cursor_hidden());
  auto shown = vpc::testing::run_program({{"TEST.EXE", &cursor_program, 0x100}}, "TEST.EXE", "", "",
                                         vpc::kNever, "show");
  EXPECT_EQ(shown.machine->bda()[pc::bda::kCursorStart], 0x06);
  EXPECT_FALSE(shown.machine->vga().cursor_hidden());
}

// Which columns (or rows) of page 1 a moving transition has written so far.
std::vector<bool> page1_columns_written(const vpc::Machine& m) {
  std::vector<bool> out(80);
  for (int c = 0; c < 80; ++c) {
    bool all = true;
    for (int r = 0; r < 25; ++r)
      all = all && page_word(m, 1, r * 80 + c) == picture_word(pattern(), r * 80 + c);
    out[static_cast<std::size_t>(c)] = all;
  }
  return out;
}
std::vector<bool> page1_rows_written(const vpc::Machine& m) {
  std::vector<bool> out(25);
  for (int r = 0; r < 25; ++r) {
    bool all = true;
    for (int c = 0; c < 80; ++c)
      all = all && page_word(m, 1, r * 80 + c) == picture_word(pattern(), r * 80 + c);
    out[static_cast<std::size_t>(r)] = all;
  }
  return out;
}

enum class Moves { left, right, rise };
struct MovingCase {
  const char* name;
  vpc::ProgramMain main;
  Moves moves;
};
const MovingCase kMoving[] = {
    {"slide_from_left", &run_transition<slide_from_left>, Moves::left},
    {"slide_from_right", &run_transition<slide_from_right>, Moves::right},
    {"rise_from_bottom", &run_transition<rise_from_bottom>, Moves::rise},
};

TEST(MovingTransitions, MidwayTheDisplayStartAndPageOneMatchTheStep) {
  for (const MovingCase& c : kMoving) {
    SCOPED_TRACE(c.name);
    auto r = run(c.main, "", 300 * kMillisecond);
    const vpc::Machine& m = *r.machine;
    const int start = static_cast<int>(m.vga().display_start());
    EXPECT_EQ(m.vga().line_offset(), 40u);
    if (c.moves == Moves::rise) {
      ASSERT_EQ(start % 80, 0);
      const int step = start / 80;
      ASSERT_GT(step, 1);
      ASSERT_LT(step, 24);
      const auto rows = page1_rows_written(m);
      // Step r shows r rows of page 1 while it writes row r just below the bottom edge.
      for (int row = 0; row < 25; ++row) {
        if (row != step) {
          EXPECT_EQ(rows[static_cast<std::size_t>(row)], row < step) << row;
        }
      }
      // The display begins `step` rows into page 0, which the transition blanked.
      EXPECT_EQ(page_word(m, 0, 0), 0);
    } else {
      const int k = c.moves == Moves::left ? 2078 - start : start - 1922;
      ASSERT_GT(k, 5);
      ASSERT_LT(k, 70);
      const auto cols = page1_columns_written(m);
      for (int col = 0; col < 80; ++col) {
        // Step k fills its own column cell by cell; the ones of earlier steps are complete.
        const bool done = c.moves == Moves::left ? col > 79 - k : col < k;
        const bool current = c.moves == Moves::left ? col == 79 - k : col == k;
        if (!current) {
          EXPECT_EQ(cols[static_cast<std::size_t>(col)], done) << col;
        }
      }
    }
  }
}

TEST(MovingTransitions, EndWithThePictureInPageZeroAndTheStartBackAtZero) {
  for (const MovingCase& c : kMoving) {
    SCOPED_TRACE(c.name);
    auto r = run(c.main);
    const vpc::Machine& m = *r.machine;
    EXPECT_TRUE(page_shows(m, 0, pattern()));
    EXPECT_EQ(m.vga().display_start(), 0u);
    EXPECT_EQ(m.vga().line_offset(), 40u);
    // The loops' bounds: slide_from_left never writes picture column 0, slide_from_right never
    // column 79, rise_from_bottom writes every row.
    if (c.moves == Moves::rise) {
      for (bool b : page1_rows_written(m)) EXPECT_TRUE(b);
    } else {
      const auto cols = page1_columns_written(m);
      for (int col = 0; col < 80; ++col) {
        const bool never = c.moves == Moves::left ? col == 0 : col == 79;
        EXPECT_EQ(cols[static_cast<std::size_t>(col)], !never) << col;
      }
    }
  }
}

TEST(MovingTransitions, AKeyEndsThemEarlyAndStaysForTheNextRead) {
  for (const MovingCase& c : kMoving) {
    SCOPED_TRACE(c.name);
    auto r = run(c.main, "wait:150ms 'x'");
    const vpc::Machine& m = *r.machine;
    EXPECT_TRUE(page_shows(m, 0, pattern()));
    EXPECT_EQ(m.vga().display_start(), 0u);
    ASSERT_EQ(m.key_buffer().keys().size(), 1u);
    EXPECT_EQ(m.key_buffer().keys()[0].ascii, 'x');
    int written = 0;
    if (c.moves == Moves::rise) {
      for (bool b : page1_rows_written(m)) written += b;
      EXPECT_LT(written, 10);
    } else {
      for (bool b : page1_columns_written(m)) written += b;
      EXPECT_LT(written, 20);
    }
    EXPECT_GT(written, 0);
  }
}

// The prompt's colours: the generator's 32-bit state times 22695477 plus 1, bits 16-30, mod 15, +1.
std::vector<uint8_t> generator_colours(int count) {
  std::vector<uint8_t> out;
  uint32_t state = 1;
  for (int i = 0; i < count; ++i) {
    state = state * 22695477u + 1u;
    out.push_back(static_cast<uint8_t>(((state >> 16) & 0x7FFF) % 15 + 1));
  }
  return out;
}

int prompt_program(std::string_view tail) {
  pc::console_startup(false);
  for (int i = 0; i < (tail == "twice" ? 2 : 1); ++i) {
    pc::direct_goto(30, 5 + i);
    hit_a_key();
  }
  return 0;
}

TEST(HitAKey, TwoWaitingKeysDropOneDrawOnceEndOnTheOther) {
  const std::vector<uint8_t> colours = generator_colours(24);
  struct Case {
    const char* tail;
    const char* keys;
    int row;
    int first_colour;  // index into the sequence of the prompt's first character
  } cases[] = {{"once", "'a' 'b'", 5, 0}, {"twice", "'a' 'b' 'c' 'd'", 6, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    auto r = vpc::testing::run_program({{"TEST.EXE", &prompt_program, 0x100}}, "TEST.EXE", c.keys, "",
                                       vpc::kNever, c.tail);
    ASSERT_EQ(r.result.ended, vpc::Ended::exit);
    EXPECT_TRUE(r.machine->key_buffer().empty());
    EXPECT_EQ(cells(*r.machine, c.row, 1, 12), "Hit a key...");
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(attr_at(*r.machine, c.row, 1 + i), colours[static_cast<std::size_t>(c.first_colour + i)])
          << i;
    }
    EXPECT_EQ(r.machine->cursor_column(), 0);  // each pass ends with a carriage return
  }
}

TEST(HitAKey, ColoursAreOneToFifteenNeverBlack) {
  std::vector<int> seen(16);
  run([&](std::string_view) {
    for (int i = 0; i < 100000; ++i) ++seen[next_colour()];
    return 0;
  });
  EXPECT_EQ(seen[0], 0);
  for (int c = 1; c <= 15; ++c) EXPECT_GT(seen[static_cast<std::size_t>(c)], 0) << c;
}

}  // namespace
}  // namespace packmenu::testing
