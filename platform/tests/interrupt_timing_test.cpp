// When the timer interrupt reaches a program, whatever the program is doing at the time.
#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

void note_tick(void* ticks) {
  static_cast<std::vector<vpc::Nanos>*>(ticks)->push_back(vpc::current_machine().now());
}

// Notes in `ticks` when each timer tick reaches its hook, while it waits in its own way.
template <void (*Wait)()>
int waiting_program(std::vector<vpc::Nanos>& ticks) {
  const pc::Vector old = pc::dos_get_vector(0x1C);
  pc::dos_set_vector(0x1C, &note_tick, &ticks);
  const vpc::Nanos end = vpc::current_machine().now() + 1 * vpc::kSecond;
  while (vpc::current_machine().now() < end) Wait();
  pc::dos_set_vector(0x1C, old);
  return 0;
}

void poll_retrace() {
  pc::poll_port(0x3DA, 8, 8);
  pc::poll_port(0x3DA, 8, 0);
}
void inb_retrace() {
  while (!(pc::inb(0x3DA) & 8)) {
  }
  while (pc::inb(0x3DA) & 8) {
  }
}
void inb_other() {
  for (int i = 0; i < 1000; ++i) pc::inb(0x21);
}
void busy() { pc::busy_loop(100000); }
void key_check() { pc::bios_key_waiting(); }

struct Case {
  const char* what;
  int (*program)(std::vector<vpc::Nanos>&);
};

TEST(InterruptTiming, TickReachesTheProgramWithinOnePortAccessOfItsTime) {
  const Case cases[] = {{"poll_port 3DAh", &waiting_program<poll_retrace>},
                        {"inb 3DAh loop", &waiting_program<inb_retrace>},
                        {"inb loop", &waiting_program<inb_other>},
                        {"busy loop", &waiting_program<busy>},
                        {"key check", &waiting_program<key_check>}};
  for (const Case& c : cases) {
    std::vector<vpc::Nanos> ticks;
    vpc::testing::run_program({{"T.EXE", vpc::testing::program_with(c.program, ticks)}}, "T.EXE", "", "",
                              2 * vpc::kSecond);
    ASSERT_GE(ticks.size(), 18u) << c.what;  // 18.2 a second, for a second
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      // The hook runs inside the BIOS's tick handler, which takes its own time first.
      const vpc::Nanos due = vpc::time_of_pit_count(65536 * static_cast<int64_t>(i + 1));
      const vpc::Nanos late = ticks[i] - due - vpc::cost::kTickHandler;
      EXPECT_GE(late, 0) << c.what << ", tick " << i + 1;
      EXPECT_LE(late, vpc::cost::kPortAccess) << c.what << ", tick " << i + 1;
    }
  }
}

}  // namespace
